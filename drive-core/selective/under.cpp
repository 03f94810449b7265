#include "drive/selective/under.h"

#include <optional>
#include <utility>

#include "drive/core/walk_up.h"

namespace drive::selective {

namespace {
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
  // The answer for an id that needs no look-up.
  auto settled = [&](const NodeId& id) -> std::optional<bool> {
    if (roots_.contains(id)) return true;
    if (id == drive_root_) return false;
    if (auto m = memo_.find(id); m != memo_.end()) return m->second;
    // A loop of parent links never reaches a root.
    if (on_walk(id)) return false;
    return std::nullopt;
  };
  std::optional<bool> answer = settled(current);
  if (!answer) {
    auto find = [&](const NodeId& id) -> const NodeState* {
      if (const NodeState* given = std::exchange(known, nullptr)) return given;
      auto it = tree_.find(id);
      return it == tree_.end() ? nullptr : &it->second;
    };
    walk_up(find, current, kMaxAncestors + 1, [&](const NodeState& node) {
      walk_.push_back(node.id);
      if (!on_walk_.empty()) on_walk_.insert(node.id);
      if (node.parent_id) answer = settled(*node.parent_id);
      return node.parent_id && !answer;
    });
  }
  for (const auto& seen : walk_) memo_.insert_or_assign(seen, answer.value_or(false));
  return answer.value_or(false);
}

}  // namespace drive::selective
