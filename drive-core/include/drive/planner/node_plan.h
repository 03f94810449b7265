// Planning one node: the three-way decision between its synced record S (the
// state both sides had at the last sync), its local record L (the disk as last
// scanned) and its remote record R (the service as last pulled).
//
// Pure functions: no store, disk or network, no failure, callable from any
// thread. The same inputs always give the same operations.
#pragma once

#include <optional>
#include <vector>

#include "drive/core/model.h"
#include "drive/op/op.h"
#include "drive/planner/context.h"
#include "drive/core/node_map.h"

namespace drive::planner {

// Same kind and the same hash (absent equals only absent).
bool same_content(const NodeState& a, const NodeState& b);

// The operations for one node, in queue order: at most a place operation and
// then a content operation, or one single operation. The three records must
// belong to one id (not checked). A name from the service that cannot be one
// path component is never planned onto disk: such a create or move is left
// out and the node waits, unconfirmed, until the service renames it.
std::vector<Op> plan(const PlanContext& ctx, const std::optional<NodeState>& synced,
                     const std::optional<NodeState>& local, const std::optional<NodeState>& remote);
// The same with records borrowed from loaded trees; nullptr is an absent
// record.
std::vector<Op> plan(const PlanContext& ctx, const NodeState* synced, const NodeState* local,
                     const NodeState* remote);

// The local side is kept as a conflicted copy named after the local name; the
// node takes the remote state.
Op conflict(const PlanContext& ctx, const NodeState& local, const NodeState& remote);

}  // namespace drive::planner
