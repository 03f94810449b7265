// FileStat: what the engine keeps of one local item's metadata, and the local
// index entry built from it. Plain value.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/index.h"

namespace drive {

struct FileStat {
  // Absent only for a symbolic link.
  std::optional<std::uint64_t> inode;
  // The file's length; 0 for a folder.
  std::uint64_t size = 0;
  // Nanoseconds since the Unix epoch; 0 when unreadable or before 1970; -1
  // for a symbolic link, which therefore never matches an index entry.
  std::int64_t mtime_ns = 0;
  NodeKind kind = NodeKind::File;

  // The fixed value that stands for a symbolic link.
  static FileStat link() { return FileStat{std::nullopt, 0, -1, NodeKind::File}; }
  bool is_link() const { return !inode.has_value() && mtime_ns == -1; }

  // A regular file or a folder; nothing for every other kind of item
  // (links included: callers that see a link use link()).
  static std::optional<FileStat> from_metadata(const struct ::stat& st);

  // The index entry of this item at `path`: kind, size and inode from the
  // stat, mtime_ns for a file and 0 for a folder, no conflict marks.
  IndexEntry entry(std::string path, NodeId id, std::optional<ContentHash> content_hash) const;

  friend bool operator==(const FileStat&, const FileStat&) = default;
};

// Nanoseconds since the epoch of a stat time; 0 before 1970 or past 2262.
std::int64_t mtime_ns_of(const struct ::stat& st);

}  // namespace drive
