// Moves on the service (Op::MoveRemote): the item was moved or renamed on
// disk and the service follows, conditional on its version.
//
// The plan assumed, and each broken premise answers with:
//   the item has a parent              -> failure "item without parent"
//   the parent is on the service       -> wait "waiting for the folder to reach the server"
//   the service still has `if_version` -> 404/412: Reject with the refetched record
//   the name is free there             -> "name_taken": Reject with the current record
// Included by executor.h only.
#pragma once

#include "drive/executor/executor.h"
#include "drive/executor/steps.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::move_remote(const View& view, const op::MoveRemote& op) const {
  namespace text = executor::text;
  if (!op.parent_id) return fail(std::string(text::kNoParent));
  if (!view.remote_visible(*op.parent_id)) return executor::wait(std::string(text::kWaitFolderOnServer));
  const NodeState* current = view.remote.find(op.id);
  NodeUpdate update;
  update.if_version = op.if_version;
  if (current == nullptr || current->name != op.name) update.name = op.name;
  if (current == nullptr || !current->parent_id || *current->parent_id != *op.parent_id) update.parent_id = op.parent_id;

  auto moved = remote_.update_node(ns(), op.id, update);
  if (!moved.ok()) {
    Error e = moved.take_error();
    if (executor::http_status(e, 404) || executor::http_status(e, 412)) {
      DRIVE_EXEC_ASSIGN(Outcome fresh, refetch(op.id));
      return Stop::Reject{std::move(fresh), e.to_string()};
    }
    if (executor::http_code(e, "name_taken")) return reject_with_current(std::move(e), op.id);
    return e;
  }
  Outcome out;
  out.upserts.emplace_back(Tree::Remote, moved->node);
  if (const NodeState* synced = view.synced.find(op.id)) {
    NodeState s = *synced;
    s.name = moved->node.name;
    s.parent_id = moved->node.parent_id;
    s.version = moved->node.version;
    out.upserts.emplace_back(Tree::Synced, std::move(s));
  }
  return out;
}

}  // namespace drive
