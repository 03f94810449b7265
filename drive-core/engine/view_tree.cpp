/*
 * Holds one tree of node records by id, with an ordered index of pointers to the records that have
 * a parent, so that a folder's children are read as one range. Changes keep the two in step: an
 * old record leaves the index before the map replaces or drops it, because the index looks at the
 * record through its pointer.
 */
#include "drive/engine/view_tree.h"

namespace drive {

namespace {
// The smallest id: the start of every parent's range in the index.
const NodeId kLowest = NodeId::from_bytes(Uuid{});
}  // namespace

const NodeState* ViewTree::find(const NodeId& id) const { return nodes_.get(id); }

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
  if (const NodeState* old = nodes_.get(node.id)) {
    // A late remote record is dropped: 6 does not replace 7, but an equal version does.
    if (tree == Tree::Remote && old->version > node.version) return;
    // Before the old record can go.
    unlink(*old);
  }
  link(nodes_.insert_or_assign(node).first->second);
}

void ViewTree::upsert_shared(Tree tree, NodeMap::const_iterator at) {
  const NodeState& node = at->second;
  if (const NodeState* old = nodes_.get(node.id)) {
    if (tree == Tree::Remote && old->version > node.version) return;
    unlink(*old);
  }
  nodes_.insert_shared(at);
  // Stores the address of the record in `at` itself, so that shared record has to outlive its
  // index entry.
  link(node);
}

void ViewTree::erase(const NodeId& id) {
  const NodeState* old = nodes_.get(id);
  if (old == nullptr) return;
  unlink(*old);
  nodes_.erase(id);
}

void ViewTree::erase_if_not_newer(const NodeId& id, std::int64_t version) {
  const NodeState* old = nodes_.get(id);
  if (old == nullptr || old->version > version) return;
  unlink(*old);
  nodes_.erase(id);
}

}  // namespace drive
