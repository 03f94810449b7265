#include "drive/runner/eviction.h"

namespace drive::runner {

std::optional<EvictCandidate> eviction_candidate(const Pin& pin, const IndexEntry* entry, const NodeState* synced) {
  if (pin.kind != PinKind::Cached) return std::nullopt;
  if (entry == nullptr || entry->kind != NodeKind::File || synced == nullptr) return std::nullopt;
  if (entry->content_hash != synced->content_hash) return std::nullopt;
  return EvictCandidate{pin.used_at, pin.node_id, entry->size};
}

}  // namespace drive::runner
