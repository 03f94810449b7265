// A launch that cannot go on: "fatal error: {text}" on standard error, then
// exit status 101 without running static destructors. Any thread; does not
// return.
#pragma once

#include <string>

namespace drive::launch {

[[noreturn]] void fail_launch(const std::string& text);

}  // namespace drive::launch
