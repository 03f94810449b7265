// Which item names may stand as one component of a path on disk, and the
// notices of items left out of sync for their names. The planner leaves a
// service item with such a name off disk, the executor refuses to put one
// there, the scan leaves a local one out and the disk layer refuses a path
// holding one, all by this one rule. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Why an item stays out of sync for its name. Each reason has one notice
// text, the per-path failure that the drive shows for the item for as long
// as the reason holds.
enum class NameRefusal : std::uint8_t {
  NotAllowed,  // on disk, under a name valid_name refuses: "name not allowed here"
  NotUtf8,     // on disk, under a name that is not UTF-8: "name is not valid UTF-8"
  Unsafe,      // on the service, under a name valid_name refuses: "unsafe item name {name}"
  CaseTwin,    // on the service, under a name this disk cannot tell apart from
               // another item's in that folder: "name differs only in letter case from {other}"
};

// The notice of `why`; `name` fills the placeholder, quoted: the item's own
// name for Unsafe, the other item's name for CaseTwin; unused otherwise.
std::string name_notice(NameRefusal why, std::string_view name = {});

// The reason of a text made by name_notice; none for any other text.
std::optional<NameRefusal> name_notice_reason(std::string_view text);

}  // namespace drive
