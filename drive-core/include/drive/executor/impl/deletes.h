// Removals on the service (Op::DeleteRemote): the item was deleted on disk
// and goes to the service's trash, conditional on its version.
//
// The plan assumed, and each broken premise answers with:
//   the service still has the item     -> 404: done, as if trashed
//   ... at `if_version`                -> 412: Reject with the refetched record
// Included by executor.h only.
#pragma once

#include "drive/executor/executor.h"
#include "drive/executor/steps.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::delete_remote(const View& view, const op::DeleteRemote& op) const {
  Status trashed = remote_.trash_node(ns(), op.id, op.if_version);
  if (!trashed.ok() && !executor::http_status(trashed.error(), 404)) {
    if (executor::http_status(trashed.error(), 412)) {
      DRIVE_EXEC_ASSIGN(Outcome fresh, refetch(op.id));
      return Stop::Reject{std::move(fresh), trashed.error().to_string()};
    }
    return trashed.take_error();
  }
  Outcome out;
  out.deletes.emplace_back(Tree::Remote, op.id);
  // What moved out of it on disk is still there and is planned on its own.
  return forget_synced_below(std::move(out), view, op.id, {});
}

}  // namespace drive
