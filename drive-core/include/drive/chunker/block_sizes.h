// The block sizes used for every file the desktop and its page chunk.
#pragma once

#include <cstddef>

namespace drive::chunker {

inline constexpr std::size_t kMinBlockSize = 262'144;    // 256 KiB
inline constexpr std::size_t kAvgBlockSize = 1'048'576;  // 1 MiB
inline constexpr std::size_t kMaxBlockSize = 4'194'304;  // 4 MiB

}  // namespace drive::chunker
