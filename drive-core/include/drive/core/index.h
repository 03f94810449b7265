// The local index: what the engine last recorded about each file and folder
// of a drive folder, keyed by path. The scan compares the disk against it and
// the store keeps it. Plain values; callable from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/model.h"

namespace drive {

// What the engine last recorded about one local file or folder.
struct IndexEntry {
  std::string path;
  NodeId id;
  NodeKind kind = NodeKind::File;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<std::int64_t> inode;
  std::optional<ContentHash> content_hash;
  std::optional<NodeId> conflict_of;
  std::optional<std::string> conflict_reason;  // "edit" or "name", kept as stored
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Keyed by path, ordered by the bytes of the path.
using Index = std::map<std::string, IndexEntry>;

}  // namespace drive
