// The application identifier: the single-instance guard's names and the
// data folder are made from it.
#pragma once

namespace drive::launch {

inline constexpr const char* kAppId = "com.brackenvolts.drive";

}  // namespace drive::launch
