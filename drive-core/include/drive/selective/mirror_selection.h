// The items in scope of a drive in mirror mode: everything except the
// exclusion roots and what lies under them.
//
// Pure, never fails, callable from any thread; the walks are bounded (see
// Under), so malformed parent links cannot make it run away.
#pragma once

#include <set>

#include "drive/core/node_map.h"

namespace drive::selective {

// Ids of the three trees together, without `root`, that are not excluded. An
// item on both sides is excluded when the service has it under a root and,
// unless the user moved it on disk since the last sync, the disk agrees; an
// item on one side only is judged by that side's tree, one only in the synced
// tree by the synced tree.
std::set<NodeId> mirror_selection(const NodeId& root, const NodeMap& remote, const NodeMap& local,
                                  const NodeMap& synced, const std::set<NodeId>& roots);

}  // namespace drive::selective
