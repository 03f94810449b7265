// SharedTree: the remote tree that SyncEngine::pull_shared builds from the
// drive's pins without the change feed. Every pin is a root; each root that
// the service still knows is hung directly below the drive's root and its
// folders are listed below it. A root met again inside another root's
// listing only takes its real parent back, and once all roots are read,
// roots lying inside another collected subtree are reconnected to their real
// folder. Trashed nodes never enter the tree.
//
// The caller makes the service calls and feeds the answers in; this class
// holds the order rules. Plain value, one thread, never fails.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/remote_node.h"
#include "drive/core/node_map.h"
#include "drive/store/records.h"

namespace drive::engine {

// Page size of every list_children call.
inline constexpr std::uint32_t kChildrenPage = 1000;
// An Error::Http with this status skips a root or ends a folder's listing.
inline constexpr std::uint16_t kGone = 404;

class SharedTree {
 public:
  explicit SharedTree(const NodeId& root) : root_(root) {}

  // The pins' node ids, pinned ones first, each group in ascending id order.
  static std::vector<NodeId> roots(const Pins& pins);

  bool contains(const NodeId& id) const { return tree_.count(id) != 0; }
  // A root as the service answered it, not trashed: kept below the drive's
  // root, its own parent remembered for the reconnection.
  void add_root(const RemoteNode& node);
  // One page of a listed folder's children, in the order received. Returns
  // the ids of the new folders to list, in that order.
  std::vector<NodeId> add_children(const std::vector<RemoteNode>& children);
  // The tree with nested roots reconnected.
  NodeMap finish() &&;

 private:
  NodeId root_;
  NodeMap tree_;
  std::vector<std::pair<NodeId, std::optional<NodeId>>> mounts_;
};

}  // namespace drive::engine
