// The keep-offline budget's eviction policy for one drive: what its files
// use of the budget, how far a wanted download would pass the limit, and
// which cached copies lose their local content to make room. The runner
// reads the budget and records the choice; the decisions are here. Pure
// functions; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/index.h"
#include "drive/core/model.h"
#include "drive/engine/view.h"
#include "drive/store/records.h"

namespace drive::runner {

// The bytes of every file in the drive's index: its use of the budget.
std::uint64_t used_bytes(const Index& index);

// How far `used` plus `wanted` passes `limit`; 0 when within it or when
// there is no limit (0).
std::uint64_t bytes_over(std::uint64_t limit, std::uint64_t used, std::uint64_t wanted);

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

// The cached copies to drop so that at least `over` bytes are freed: the
// candidates least recently used first, none that a pinned item keeps
// offline. Fewer (or none) when the candidates do not hold enough.
std::vector<NodeId> choose_evictions(const View& view, std::uint64_t over);

}  // namespace drive::runner
