#include "drive/engine/view_tree.h"

namespace drive {

namespace {
// The smallest id: the start of every parent's range in the index.
const NodeId kLowest = NodeId::from_bytes(Uuid{});
}  // namespace

const NodeState* ViewTree::find(const NodeId& id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::vector<NodeId> ViewTree::children(const NodeId& parent) const {
  std::vector<NodeId> out;
  for (auto it = children_.lower_bound(std::pair{parent, kLowest}); it != children_.end() && *(*it)->parent_id == parent;
       ++it)
    out.push_back((*it)->id);
  return out;
}

void ViewTree::link(const NodeState& node) {
  if (node.parent_id) children_.insert(&node);
}

void ViewTree::unlink(const NodeState& node) {
  if (node.parent_id) children_.erase(&node);
}

void ViewTree::assign(NodeMap nodes) {
  nodes_ = std::move(nodes);
  children_.clear();
  for (const auto& [id, node] : nodes_) link(node);
}

void ViewTree::upsert(Tree tree, const NodeState& node) {
  auto it = nodes_.find(node.id);
  if (it == nodes_.end()) {
    link(nodes_.emplace(node.id, node).first->second);
    return;
  }
  if (tree == Tree::Remote && it->second.version > node.version) return;
  unlink(it->second);
  it->second = node;
  link(it->second);
}

void ViewTree::erase(const NodeId& id) {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return;
  unlink(it->second);
  nodes_.erase(it);
}

void ViewTree::erase_if_not_newer(const NodeId& id, std::int64_t version) {
  auto it = nodes_.find(id);
  if (it == nodes_.end() || it->second.version > version) return;
  unlink(it->second);
  nodes_.erase(it);
}

}  // namespace drive
