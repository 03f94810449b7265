// The walk step of the folder scan: lists the whole drive folder through
// directory descriptors, never following a link, and deletes the engine's
// stale temporary files on the way. Internal to the disk area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/result.h"
#include "drive/disk/file_stat.h"
#include "drive/disk/local_scan.h"

namespace drive {
class DiskFs;
}

namespace drive::disk {

struct Found {
  FileStat stat;
  std::string path;
  std::uint32_t name_pos = 0;  // where the item's own name starts in path
  std::uint32_t depth = 0;     // number of "/" in path

  std::string_view name() const { return std::string_view(path).substr(name_pos); }
  std::string_view parent() const { return std::string_view(path).substr(0, name_pos == 0 ? 0 : name_pos - 1); }
};

struct Walk {
  // Folders before their contents: ordered by depth, then path bytes.
  std::vector<Found> entries;
  // Folders that could not be listed, in the order met.
  std::vector<std::string> unreadable;
  // Items left out for their names, in the order met.
  std::vector<RefusedName> refused;
};

// Fails only when the drive folder itself cannot be listed.
Result<Walk> walk(const DiskFs& fs, std::int64_t start_ns);

}  // namespace drive::disk
