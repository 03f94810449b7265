#include "drive/selective/under.h"

namespace drive::selective {

namespace {
constexpr std::size_t kMaxWalk = 4097;
constexpr std::size_t kShortWalk = 32;
}  // namespace

Under::Under(const NodeMap& tree, const std::set<NodeId>& roots, NodeId drive_root)
    : tree_(tree), roots_(roots), drive_root_(drive_root) {
  // The memo ends up holding most of the tree when a whole tree is checked.
  memo_.reserve(tree.size());
}

bool Under::on_walk(const NodeId& id) {
  if (walk_.size() <= kShortWalk) {
    for (const auto& seen : walk_) {
      if (seen == id) return true;
    }
    return false;
  }
  if (on_walk_.empty()) on_walk_.insert(walk_.begin(), walk_.end());
  return on_walk_.contains(id);
}

bool Under::check(const NodeId& id) { return walk(id, nullptr); }

bool Under::check(const NodeState& node) { return walk(node.id, &node); }

// `known`: the tree's record of `current`, when the caller has it.
bool Under::walk(NodeId current, const NodeState* known) {
  walk_.clear();
  if (!on_walk_.empty()) on_walk_.clear();
  bool answer = false;
  while (true) {
    if (roots_.contains(current)) { answer = true; break; }
    if (current == drive_root_) { answer = false; break; }
    if (auto m = memo_.find(current); m != memo_.end()) { answer = m->second; break; }
    // A loop of parent links never reaches a root.
    if (on_walk(current)) { answer = false; break; }
    if (walk_.size() >= kMaxWalk) { answer = false; break; }
    const NodeState* node = known;
    known = nullptr;
    if (node == nullptr) {
      auto it = tree_.find(current);
      if (it == tree_.end()) { answer = false; break; }
      node = &it->second;
    }
    walk_.push_back(current);
    if (!on_walk_.empty()) on_walk_.insert(current);
    if (!node->parent_id) { answer = false; break; }
    current = *node->parent_id;
  }
  for (const auto& seen : walk_) memo_.insert_or_assign(seen, answer);
  return answer;
}

}  // namespace drive::selective
