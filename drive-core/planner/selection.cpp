/*
 * Computes the set of ids that pinned and cached items bring into a selection. It first searches
 * downwards from each pin, then adds cached ids alone, and last walks up from both to add their
 * folders. The result set also marks visited ids, which ends loops on the way down.
 */
#include "drive/planner/selection.h"

#include <unordered_map>

#include "drive/core/walk_up.h"

namespace drive::planner {

namespace {

// The service record wins when both sides have the id, so a moved item brings in its folders on
// the service.
const NodeState* lookup(const NodeMap& remote, const NodeMap& local, const NodeId& id) {
  if (auto r = remote.find(id); r != remote.end()) return &r->second;
  if (auto l = local.find(id); l != local.end()) return &l->second;
  return nullptr;
}

}  // namespace

std::set<NodeId> selection(const NodeId& root, const NodeMap& remote, const NodeMap& local,
                           const std::vector<NodeId>& pinned, const std::vector<NodeId>& cached) {
  std::unordered_map<NodeId, std::vector<NodeId>> children;
  for (const auto& [id, node] : remote) {
    if (node.parent_id) children[*node.parent_id].push_back(id);
  }

  std::set<NodeId> result;
  std::vector<NodeId> starts;
  std::vector<NodeId> stack;
  for (const auto& id : pinned) {
    // An id already present has had its subtree added. This holds only because ancestors come
    // last: were they added at once, pin 3 would bring in its ancestor 1, and a later pin on 1
    // would be skipped without its subtree.
    if (id == root || !result.insert(id).second) continue;
    starts.push_back(id);
    stack.assign(1, id);
    while (!stack.empty()) {
      const NodeId current = stack.back();
      stack.pop_back();
      auto kids = children.find(current);
      if (kids == children.end()) continue;
      for (const auto& child : kids->second) {
        if (child != root && result.insert(child).second) stack.push_back(child);
      }
    }
  }
  for (const auto& id : cached) {
    if (id == root || !result.insert(id).second) continue;
    starts.push_back(id);
  }

  auto find = [&](const NodeId& id) { return lookup(remote, local, id); };
  for (const auto& start : starts) {
    // Each record visited adds its parent.
    walk_up(find, start, kMaxAncestors, [&](const NodeState& node) {
      if (!node.parent_id || *node.parent_id == root) return false;
      result.insert(*node.parent_id);
      return true;
    });
  }
  return result;
}

}  // namespace drive::planner
