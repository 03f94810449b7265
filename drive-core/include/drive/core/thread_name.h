// Names the calling thread, so that tools that list a process's threads
// (and the idle benchmark) can tell them apart. Linux keeps at most 15
// bytes of a name; a longer one is cut. Any thread; a name the system
// refuses is left as it was.
#pragma once

#include <cstddef>
#include <string_view>

namespace drive {

inline constexpr std::size_t kThreadNameMax = 15;

void name_this_thread(std::string_view name);

}  // namespace drive
