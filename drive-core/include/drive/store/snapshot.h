// Snapshot: everything one engine step may look at, read from a drive's store
// in one read transaction (Store::snapshot). A plain value that owns its
// contents; never refreshed. Its generation is the only link back to the
// database: the commit compares it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "drive/core/ids.h"
#include "drive/store/records.h"

namespace drive {

struct Snapshot {
  std::int64_t generation = 0;
  // The namespace's change cursor; 0 when the store has none yet.
  std::int64_t cursor = 0;
  // Both present only when loaded with `full`.
  std::optional<Trees> trees;
  std::optional<Index> index;
  // Ordered by (created_at, id text).
  std::vector<PendingOp> ops;
  Pins pins;
  // Ordered by (created_at, id text).
  std::vector<Import> imports;
  // Ordered by (created_at, node id text).
  std::vector<NodeId> discards;
  std::set<NodeId> held;
};

}  // namespace drive
