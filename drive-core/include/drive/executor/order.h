// executor::order: the order in which one claimed batch of operations runs.
// Key (rank, depth, created_at), smaller first, stable:
//   rank 0  conflict_copy, mark_synced, forget_synced, adopt, conflict_rename
//   rank 1  delete_remote, delete_local, evict       (deepest first)
//   rank 2  move_remote, move_local
//   rank 3  create_remote, create_local, upload, download, restore_remote
// Depth is the number of "/" in the node's path (local tree, else remote,
// else 0); only rank 1 runs deepest first. Runner thread; pure.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "drive/core/ids.h"
#include "drive/op/op.h"
#include "drive/store/records.h"

namespace drive::executor {

std::uint8_t rank(OpKind kind);

// Sorts in place; `depth_of` gives a node's depth.
void order_by(std::span<PendingOp> ops, const std::function<std::uint64_t(const NodeId&)>& depth_of);

// The same with the depths of the engine's view (its local_depth).
template <class View>
void order(const View& view, std::span<PendingOp> ops) {
  order_by(ops, [&view](const NodeId& id) { return static_cast<std::uint64_t>(view.local_depth(id)); });
}

}  // namespace drive::executor
