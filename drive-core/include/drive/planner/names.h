// Item names as the planner, the executor and the runner handle them: the
// case-insensitive form used to detect name clashes, conflicted-copy names, and finding a free sibling name by
// numbering ("report 2.txt" ... "report 999.txt").
//
// Pure functions, callable from any thread. Only free_name and free_sibling
// can fail: with the error of their `taken` callback, or with
// Error::InvalidValue "no free name for {}" when every number is taken.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "drive/core/item_name.h"
#include "drive/core/result.h"
#include "drive/planner/context.h"

namespace drive::planner {

// The Unicode default lower-case mapping of the whole name (root locale, with
// the final-sigma rule). Bytes that are not well-formed UTF-8 stay as they
// are.
std::string lower_name(std::string_view name);

// The device label with "/", "\", NUL and control characters replaced by "-",
// so that it can go into a file name.
std::string safe_label(std::string_view label);

// What a conflicted copy's name keeps of the item's name at least.
inline constexpr std::size_t kKeptNameBytes = 32;

// "{stem} (conflicted copy, {label}, {date}){extension}", the extension being
// everything from the last "." unless that dot is the first character; a name
// without one gets the suffix at its end. The label is made safe first. The
// result never exceeds kMaxNameBytes: the stem is cut at a character
// boundary; an extension too long to leave kKeptNameBytes of stem counts as
// part of the stem (the suffix then ends the name); a label too long to leave
// kKeptNameBytes of the name is cut as well.
std::string conflict_name(std::string_view name, const PlanContext& ctx);

struct NameParts {
  std::string_view stem;
  std::string_view extension;  // from the last "." on; empty when none
};

// "archive.tar.gz" -> "archive.tar" + ".gz"; ".profile" and "README" are all
// stem.
NameParts split_extension(std::string_view name);

// "{stem} {n}{extension}": "report.txt", 2 -> "report 2.txt".
std::string numbered_name(std::string_view name, int n);

// Answers whether a candidate is taken; may fail (a disk that cannot be read).
using Taken = std::function<Result<bool>(const std::string& candidate)>;

// The name itself when free, else the first free numbered name for 2..999.
Result<std::string> free_name(std::string_view name, const Taken& taken);

// The same search for a path in a folder of a drive: candidates are
// "{folder}/{name}", or the bare name when `folder` is empty, and `taken`
// sees the whole relative path. Returns that path.
Result<std::string> free_sibling(std::string_view folder, std::string_view name, const Taken& taken);

}  // namespace drive::planner
