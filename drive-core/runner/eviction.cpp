/*
 * Chooses cached files to drop when local use exceeds a limit: used_bytes feeds bytes_over, whose
 * excess choose_evictions covers with eligible candidates in sorted order.
 */
#include "drive/runner/eviction.h"

#include <algorithm>
#include <set>

#include "drive/executor/budget.h"
#include "drive/planner/selection.h"

namespace drive::runner {

std::uint64_t used_bytes(const Index& index) {
  std::uint64_t used = 0;
  for (const auto& [path, entry] : index) {
    // A negative size would turn huge in the unsigned cast, so it is skipped.
    if (entry.kind == NodeKind::File && entry.size > 0) used += static_cast<std::uint64_t>(entry.size);
  }
  return used;
}

std::uint64_t bytes_over(std::uint64_t limit, std::uint64_t used, std::uint64_t wanted) {
  const std::uint64_t total = budget::add_sat(used, wanted);
  // A limit of 0 means unlimited; with limit 100, used 80 and wanted 50, the result is 30.
  return limit != 0 && total > limit ? total - limit : 0;
}

std::optional<EvictCandidate> eviction_candidate(const Pin& pin, const IndexEntry* entry, const NodeState* synced) {
  if (pin.kind != PinKind::Cached) return std::nullopt;
  if (entry == nullptr || entry->kind != NodeKind::File || synced == nullptr) return std::nullopt;
  // Differing hashes mean the local content is not the synced one, so dropping it could lose an
  // edit.
  if (entry->content_hash != synced->content_hash) return std::nullopt;
  return EvictCandidate{pin.used_at, pin.node_id, entry->size};
}

std::vector<NodeId> choose_evictions(const View& view, std::uint64_t over) {
  std::vector<NodeId> pinned;
  for (const auto& [id, pin] : view.pins) {
    if (pin.kind == PinKind::Pinned) pinned.push_back(id);
  }
  const std::set<NodeId> keep = planner::selection(view.root, view.remote.nodes(), view.local.nodes(), pinned, {});
  std::vector<EvictCandidate> candidates;
  for (const auto& [id, pin] : view.pins) {
    // A cached item that the pinned selection covers stays.
    if (keep.count(id)) continue;
    if (auto c = eviction_candidate(pin, view.entry_of(id), view.synced.find(id))) candidates.push_back(*c);
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<NodeId> taken;
  std::uint64_t bytes = 0;
  for (const auto& c : candidates) {
    // Tested before taking, so an excess of 0 evicts nothing and the last file may overshoot.
    if (bytes >= over) break;
    taken.push_back(c.node);
    bytes += static_cast<std::uint64_t>(c.size);
  }
  return taken;
}

}  // namespace drive::runner
