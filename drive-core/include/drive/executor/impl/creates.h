// Creations: Op::CreateRemote (an item only on disk goes to the service),
// Op::CreateLocal (an item only on the service comes to disk) and
// Op::RestoreRemote (an item trashed on the service but changed on disk
// goes back). Included by executor.h only.
//
// The plan assumed, and each broken premise answers with:
//   CreateRemote / RestoreRemote anew:
//     the item has a parent                  -> failure "item without parent"
//     the parent is on the service           -> wait "waiting for the folder to reach the server"
//     (folder) the service knows the parent  -> 404: wait "waiting for the folder"
//     (folder) the id is new to the service  -> 409: Reject with the current record
//   CreateLocal:
//     the service's name is one component    -> failure "unsafe item name {}"
//     the parent folder has a path on disk   -> wait "waiting for the folder on disk"
//     nothing is at the path                 -> changed "something already exists at that path"
//     (file) still nothing after the download, checked and then enforced by a
//     rename that never replaces            -> changed "a file appeared at that path",
//                                              the temporary file removed
//   RestoreRemote: the node is in the trash  -> 404: created anew as above
//     its old name is free on the service    -> "name_taken": the local item
//                                              gets a new id and goes up as a
//                                              new item on a later plan
#pragma once

#include "drive/executor/executor.h"
#include "drive/executor/steps.h"
#include "drive/engine/own_commits.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::create_remote(const View& view, const OpId& op_id, const op::CreateRemote& op) const {
  namespace text = executor::text;
  const NodeState& node = op.node;
  if (!node.parent_id) return fail(std::string(text::kNoParent));
  const NodeId parent = *node.parent_id;
  if (!view.remote_visible(parent)) return executor::wait(std::string(text::kWaitFolderOnServer));
  if (node.kind == NodeKind::File) {
    std::optional<ConflictOrigin> origin;
    if (const IndexEntry* e = view.entry_of(node.id); e != nullptr && e->conflict_of && e->conflict_reason) {
      if (*e->conflict_reason == "edit") origin = ConflictOrigin{*e->conflict_of, ConflictReason::Edit};
      if (*e->conflict_reason == "name") origin = ConflictOrigin{*e->conflict_of, ConflictReason::Name};
    }
    DRIVE_EXEC_ASSIGN(RemoteNode committed, upload(view, op_id, node, parent, std::nullopt, origin));
    return engine::after_commit(view, node, committed.node, origin.has_value());
  }
  auto made = remote_.create_folder(ns(), NewFolder{node.id, parent, node.name});
  if (!made.ok()) {
    Error e = made.take_error();
    if (executor::http_status(e, 404)) return executor::wait(std::string(text::kWaitFolder));
    if (executor::http_status(e, 409)) return reject_with_current(std::move(e), node.id);
    return e;
  }
  return Outcome{}.upsert(Tree::Remote, made->node).upsert(Tree::Synced, made->node);
}

template <RemoteApi R>
Attempt<Outcome> Executor<R>::create_local(const View& view, const OpId& op_id, const op::CreateLocal& op) const {
  namespace text = executor::text;
  const NodeState& node = op.node;
  // A name from the service never becomes more than one path component.
  DRIVE_EXEC_TRY(checked_name(node.name));
  auto path = view.child_path(node.parent_id, node.name);
  if (!path) return executor::wait(std::string(text::kWaitFolderOnDisk));
  DRIVE_EXEC_ASSIGN(bool taken, disk().exists(*path));
  if (taken) return executor::changed(std::string(text::kExistsAtPath));
  if (node.kind == NodeKind::Folder) return create_local_folder(*path, node);

  DRIVE_EXEC_ASSIGN(Fetched temp, fetch(op_id, *path, node, std::nullopt));
  auto drop_temp = [&] { (void)temp.file.remove(); };
  auto appeared = disk().exists(*path);
  if (!appeared.ok()) {
    drop_temp();
    return appeared.take_error();
  }
  if (*appeared) {
    drop_temp();
    return executor::changed(std::string(text::kFileAppeared));
  }
  // Never replaces: a file created since the check above stays untouched.
  auto put = put_in_place(temp.file, temp.written, *path, /*replace=*/false);
  if (!put.ok()) {
    const Stop::Error* err = put.stop().template get_if<Stop::Error>();
    const bool occupied = err != nullptr && executor::occupied(err->error);
    drop_temp();
    if (occupied) return executor::changed(std::string(text::kFileAppeared));
    return put.take_stop();
  }
  DRIVE_EXEC_ASSIGN(IndexEntry entry, placed(disk(), *path, node.id, node.content_hash, temp.written));
  return created_records(std::move(entry), node);
}

template <RemoteApi R>
Attempt<Outcome> Executor<R>::restore_remote(const View& view, const OpId& op_id, const op::RestoreRemote& op) const {
  namespace text = executor::text;
  const NodeState& node = op.node;
  auto restored = remote_.restore_node(ns(), node.id);
  if (restored.ok()) return Outcome{}.upsert(Tree::Remote, restored->node);
  if (executor::http_code(restored.error(), "name_taken")) {
    // Another item took the name the service would restore it under, so it
    // can never come back: the kept copy goes up as a new item instead.
    return as_new_item(view, node);
  }
  if (!executor::http_status(restored.error(), 404)) return restored.take_error();

  if (!node.parent_id) return fail(std::string(text::kNoParent));
  const NodeId parent = *node.parent_id;
  if (!view.remote_visible(parent)) return executor::wait(std::string(text::kWaitFolderOnServer));
  if (node.kind == NodeKind::File) {
    DRIVE_EXEC_ASSIGN(RemoteNode committed, upload(view, op_id, node, parent, std::nullopt, std::nullopt));
    return Outcome{}.upsert(Tree::Remote, committed.node).upsert(Tree::Synced, committed.node);
  }
  DRIVE_EXEC_ASSIGN(RemoteNode made, remote_.create_folder(ns(), NewFolder{node.id, parent, node.name}));
  return Outcome{}.upsert(Tree::Remote, made.node);
}

}  // namespace drive
