#include "drive/planner/selection.h"

#include <unordered_map>

namespace drive::planner {

namespace {

constexpr std::size_t kMaxAncestors = 4096;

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

  for (const auto& start : starts) {
    const NodeState* node = lookup(remote, local, start);
    if (node == nullptr || !node->parent_id) continue;
    NodeId current = *node->parent_id;
    for (std::size_t added = 0; current != root && added < kMaxAncestors; ++added) {
      result.insert(current);
      const NodeState* up = lookup(remote, local, current);
      if (up == nullptr || !up->parent_id) break;
      current = *up->parent_id;
    }
  }
  return result;
}

}  // namespace drive::planner
