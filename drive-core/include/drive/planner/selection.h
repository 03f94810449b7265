// The items in scope of a drive in streaming mode: what the user keeps
// offline (pinned: the item and everything below it on the service), what was
// opened lately (cached: the item alone), and the folders leading to both.
//
// Pure, never fails, callable from any thread. Ancestor walks stop after 4096
// ancestors, and descendants already taken are not expanded again, so
// malformed parent links cannot make it run away.
#pragma once

#include <set>
#include <vector>

#include "drive/core/node_map.h"

namespace drive::planner {

// `pinned` and `cached` are the node ids of the pins of those kinds, in id
// order. The drive root is never part of the result. Descendants come from the
// remote tree only; ancestors from the remote tree, else the local tree.
std::set<NodeId> selection(const NodeId& root, const NodeMap& remote, const NodeMap& local,
                           const std::vector<NodeId>& pinned, const std::vector<NodeId>& cached);

}  // namespace drive::planner
