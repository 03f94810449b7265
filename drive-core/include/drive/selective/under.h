// Under: does an item lie under one of a set of roots in one tree?
//
// The walk goes up along parent links from the item itself (so a root lies
// under itself), answers no at the drive root, at a loop, at a record missing
// from the tree, at a record without parent or after 4097 ids, and remembers
// the answer for every id it passed so that checking a whole tree follows each
// parent link about once.
//
// One Under serves one tree during one computation; it borrows the tree and
// the roots, which must outlive it. Not thread-safe (the memo changes).
#pragma once

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drive/core/node_map.h"

namespace drive::selective {

class Under {
 public:
  Under(const NodeMap& tree, const std::set<NodeId>& roots, NodeId drive_root);

  bool check(const NodeId& id);
  // The same for a record of the tree, saving the lookup of the item itself.
  bool check(const NodeState& node);

 private:
  const NodeMap& tree_;
  const std::set<NodeId>& roots_;
  NodeId drive_root_;
  std::unordered_map<NodeId, bool> memo_;
  bool on_walk(const NodeId& id);
  bool walk(NodeId current, const NodeState* known);

  std::vector<NodeId> walk_;
  // Only filled once a walk gets long; short walks are searched directly.
  std::unordered_set<NodeId> on_walk_;
};

}  // namespace drive::selective
