/*
 * Assembles one remote tree from separately read roots. Each root first hangs under root_ while
 * mounts_ keeps its real parent, listings fill in what lies below, and finish() puts back the real
 * parent wherever that parent is in the tree.
 */
#include "drive/engine/shared_tree.h"

#include <algorithm>

namespace drive::engine {

std::vector<NodeId> SharedTree::roots(const Pins& pins) {
  std::vector<NodeId> pinned;
  std::vector<NodeId> others;
  for (const auto& [id, pin] : pins) (pin.kind == PinKind::Pinned ? pinned : others).push_back(id);
  pinned.insert(pinned.end(), others.begin(), others.end());
  return pinned;
}

void SharedTree::add_root(const RemoteNode& node) {
  mounts_.emplace_back(node.node.id, node.node.parent_id);
  NodeState mounted = node.node;
  mounted.parent_id = root_;
  tree_.insert_or_assign(std::move(mounted));
}

std::vector<NodeId> SharedTree::add_children(const std::vector<RemoteNode>& children) {
  std::vector<NodeId> folders;
  for (const RemoteNode& child : children) {
    if (child.trashed) continue;
    // A known id, such as an earlier root nested in this folder, only gets its parent corrected.
    // It is not returned as a folder to list, so its contents are not read twice.
    if (const NodeState* known = tree_.get(child.node.id)) {
      NodeState moved = *known;
      moved.parent_id = child.node.parent_id;
      tree_.insert_or_assign(std::move(moved));
      continue;
    }
    tree_.insert(child.node);
    if (child.node.is_folder()) folders.push_back(child.node.id);
  }
  return folders;
}

NodeMap SharedTree::finish() && {
  for (const auto& [id, parent] : mounts_) {
    // A root whose parent is absent stays under root_, otherwise no path would reach it.
    if (!parent || tree_.count(*parent) == 0) continue;
    if (const NodeState* mounted = tree_.get(id)) {
      NodeState placed = *mounted;
      placed.parent_id = parent;
      tree_.insert_or_assign(std::move(placed));
    }
  }
  return std::move(tree_);
}

}  // namespace drive::engine
