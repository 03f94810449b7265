// The candidate filter of the runner's budget eviction: which cached file
// may lose its local copy. Pure function; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/store/records.h"

namespace drive::runner {

// Ordered by the whole triple: least recently used first, ties by node id.
struct EvictCandidate {
  std::int64_t used_at = 0;
  NodeId node;
  std::int64_t size = 0;
  friend bool operator==(const EvictCandidate&, const EvictCandidate&) = default;
  friend auto operator<=>(const EvictCandidate&, const EvictCandidate&) = default;
};

// `entry`: the node's local index entry, `synced`: its synced record (either
// may be null). A candidate only for a pin of kind cached whose entry is a
// file and whose content hash equals the synced one (both absent counts as
// equal): a local edit since the last sync is never evicted.
std::optional<EvictCandidate> eviction_candidate(const Pin& pin, const IndexEntry* entry, const NodeState* synced);

}  // namespace drive::runner
