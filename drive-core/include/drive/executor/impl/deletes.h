// Removals on the service (Op::DeleteRemote): the item was deleted on disk
// and goes to the service's trash, conditional on its version.
//
// The plan assumed, and each broken premise answers with:
//   the service still has the item     -> 404: done, as if trashed
//   ... at `if_version`                -> 412: Reject with the refetched record
//   a folder holds only what the plan  -> Reject with the service's records of
//   knew, at the versions it knew         what is newer or new in it
// The service trashes a folder with whatever it holds then, and the folder's
// version says nothing of that; so the folder is listed first, and anything
// in it at another version than the remote tree's, or unknown to it, keeps
// the trash from being asked for. The next plan sees it and keeps the
// folder around it. Included by executor.h only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drive/engine/feed.h"
#include "drive/executor/executor.h"
#include "drive/executor/steps.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::changed_below(const View& view, const NodeId& folder) const {
  Outcome fresh;
  std::vector<NodeId> folders{folder};
  while (!folders.empty()) {
    const NodeId at = folders.back();
    folders.pop_back();
    std::optional<std::string> token;
    do {
      auto page = remote_.list_children(ns(), at, token, engine::kSnapshotPage);
      // Gone since: the trash answers for it.
      if (!page.ok() && executor::http_status(page.error(), 404)) break;
      if (!page.ok()) return page.take_error();
      for (const RemoteNode& child : page->nodes) {
        if (child.trashed) continue;
        const NodeState* known = view.remote.find(child.node.id);
        if (known == nullptr || known->version != child.node.version || known->parent_id != child.node.parent_id)
          fresh = std::move(fresh).upsert(Tree::Remote, child.node);
        if (child.node.is_folder()) folders.push_back(child.node.id);
      }
      token = page->next_page_token;
    } while (token);
  }
  return fresh;
}

template <RemoteApi R>
Attempt<Outcome> Executor<R>::delete_remote(const View& view, const op::DeleteRemote& op) const {
  const NodeState* known = view.remote.find(op.id);
  if (known != nullptr && known->is_folder()) {
    DRIVE_EXEC_ASSIGN(Outcome fresh, changed_below(view, op.id));
    if (!fresh.empty()) return Stop::Reject{std::move(fresh), std::string(executor::text::kChangedOnService)};
  }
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
