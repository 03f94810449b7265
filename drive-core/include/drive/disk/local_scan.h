// LocalScan: the result of scanning one drive folder against its previous
// local index (DiskFs::scan). Plain value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drive/core/item_name.h"
#include "drive/core/model.h"
#include "drive/core/index.h"

namespace drive {

// An item the scan left out, with everything below it, for its name.
struct RefusedName {
  // Relative path; a name that is not UTF-8 is written with utf8_escaped.
  std::string path;
  NameRefusal why = NameRefusal::NotAllowed;
  friend bool operator==(const RefusedName&, const RefusedName&) = default;
};

struct LocalScan {
  // The new local tree without the drive folder itself: folders before what
  // they hold, then the carried-over contents of unreadable folders.
  std::vector<NodeState> nodes;
  Index index;
  // Folders that could not be listed (in the order met), then files that
  // could not be hashed (in walk order).
  std::vector<std::string> unreadable;
  // Items left out for their names (not UTF-8, or refused by valid_name),
  // with nothing of what they hold listed, in the order met.
  std::vector<RefusedName> refused;
  // Files left unhashed because they changed within 2 s of the scan's start.
  std::uint64_t unsettled = 0;
  // Files whose contents this scan read; 0 for an unchanged tree.
  std::uint64_t hashed = 0;
};

namespace scan {
// Engine temporary files older than this are deleted by the scan.
inline constexpr std::int64_t kStaleTempNs = 3600LL * 1'000'000'000;
// A file modified closer than this to the scan's start is still changing.
inline constexpr std::int64_t kSettleNs = 2'000'000'000;
}  // namespace scan

}  // namespace drive
