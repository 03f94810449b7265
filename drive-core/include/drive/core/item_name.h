// Which item names may stand as one component of a path on disk, and the
// texts that name a refused one. The planner leaves a service item with such
// a name off disk, the executor refuses to put one there and the disk layer
// refuses a path holding one, all by this one rule. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drive {

// The most bytes one name may hold on disk.
inline constexpr std::size_t kMaxNameBytes = 255;

// 1 to kMaxNameBytes bytes, neither "." nor "..", and no NUL, "/" or "\".
bool valid_name(std::string_view name);

// `text` as a double-quoted literal with backslash, double quote and control
// characters escaped; the form in which names and paths appear in error
// texts.
std::string quoted(std::string_view text);

// "unsafe item name {}" with the quoted name: the failure of an item whose
// service name the disk cannot hold.
std::string unsafe_name_text(std::string_view name);

// True for a text made by unsafe_name_text.
bool is_unsafe_name_text(std::string_view text);

}  // namespace drive
