// ViewTree: one of the engine view's three node trees (every record under its
// own id, in id order) together with a parent -> children index, so that
// subtree walks visit only the records below the start instead of scanning
// the whole tree once per visited folder.
//
// The index is kept in step by every changing call; `nodes()` is read-only so
// the two cannot drift. Plain value: copies hold the same immutable records
// (see NodeMap) with an index of their own. One thread at a time.
#pragma once

#include <absl/container/btree_set.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/node_map.h"
#include "drive/core/slab_allocator.h"
#include "drive/store/records.h"

namespace drive {

class ViewTree {
 public:
  ViewTree() = default;
  explicit ViewTree(NodeMap nodes) { assign(std::move(nodes)); }
  // The index points into the records, so a copy builds its own; a move
  // keeps the records where they are.
  ViewTree(const ViewTree& other) : ViewTree(other.nodes_) {}
  ViewTree& operator=(const ViewTree& other) {
    if (this != &other) assign(other.nodes_);
    return *this;
  }
  ViewTree(ViewTree&&) noexcept = default;
  ViewTree& operator=(ViewTree&&) noexcept = default;

  const NodeMap& nodes() const { return nodes_; }
  const NodeState* find(const NodeId& id) const;
  bool contains(const NodeId& id) const { return nodes_.contains(id); }
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }

  // Ids of the records whose parent is `parent`, ascending.
  std::vector<NodeId> children(const NodeId& parent) const;

  // Replaces the whole tree.
  void assign(NodeMap nodes);
  // The store's merge rule: in the remote tree a stored record with a greater
  // version stays; otherwise the record is inserted or replaced.
  void upsert(Tree tree, const NodeState& node);
  // The same with the record at `at` (an iterator of another tree's nodes),
  // stored once for both.
  void upsert_shared(Tree tree, NodeMap::const_iterator at);
  void erase(const NodeId& id);
  // Removes the record unless its stored version is greater than `version`.
  void erase_if_not_newer(const NodeId& id, std::int64_t version);

  friend bool operator==(const ViewTree& a, const ViewTree& b) { return a.nodes_ == b.nodes_; }

 private:
  void link(const NodeState& node);
  void unlink(const NodeState& node);

  // Orders records by (parent, id); only records with a parent are held.
  struct ByPlace {
    using is_transparent = void;
    using Key = std::pair<const NodeId&, const NodeId&>;
    static Key key(const NodeState* n) { return {*n->parent_id, n->id}; }
    static Key key(const std::pair<NodeId, NodeId>& k) { return {k.first, k.second}; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return key(a) < key(b); }
  };

  NodeMap nodes_;
  // Every record that has a parent, by (parent, id): a pointer to the record
  // rather than a copy of both ids, since records never move while held.
  absl::btree_set<const NodeState*, ByPlace, SlabAllocator<const NodeState*>> children_;
};

}  // namespace drive
