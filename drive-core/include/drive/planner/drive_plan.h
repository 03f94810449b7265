// Planning a drive: one list of operations that brings a drive's remote,
// local and synced trees together.
//
// Only nodes reachable from the root count on a side. Nodes on all three
// sides, and a few simpler combinations, are decided by `plan`; deletions and
// new items by subtree rules (a deleted folder is one operation for its top;
// a new local and a new remote item under one case-insensitive name are
// joined or kept apart); local copies outside the selection leave the disk
// when unchanged; a move onto a name the service gives another item becomes a
// conflicted rename. An item whose service name cannot be a path component
// (valid_name) stays off disk with everything below it; so does one whose
// name, on a disk that folds letter case, another item of its folder on the
// service holds there in another letter case. On a case-sensitive disk such
// names are apart.
//
// Output: ascending node id, each node's operations together in queue order.
// Pure, never fails, callable from any thread; the same inputs give the same
// list.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "drive/op/op.h"
#include "drive/planner/context.h"
#include "drive/core/node_map.h"

namespace drive::planner {

// A service item in the selection that a plan leaves off disk (or at its
// old place) for its name.
struct LeftOffDisk {
  NodeId id;
  // The local item that holds the name in another letter case on a disk
  // that folds case; none when the name itself cannot be on disk.
  std::optional<NodeId> twin;
  friend bool operator==(const LeftOffDisk&, const LeftOffDisk&) = default;
};

// `selection`: the nodes meant to be on disk, nullptr when all are. `mirror`:
// the selection comes from excluded folders (mirror mode) rather than from
// pins (streaming mode). `left_off`, when given, receives the service items
// left off disk for their names, ascending id; items below one whose own
// name cannot be on disk are not listed.
std::vector<Op> plan_tree(const PlanContext& ctx, const NodeMap& remote, const NodeMap& local,
                          const NodeMap& synced, const NodeId& root, const std::set<NodeId>* selection,
                          bool mirror, std::vector<LeftOffDisk>* left_off = nullptr);

// The same operations without any MoveLocal, in the same order.
std::vector<Op> into_excluded(std::vector<Op> ops);

}  // namespace drive::planner
