// Moves on disk (Op::MoveLocal): the item was moved or renamed on the
// service and follows on disk.
//
// The plan assumed, and each broken premise stops with:
//   the item has a local record and a path      -> changed "item is gone"
//   the service's name is one path component    -> failure "unsafe item name {}"
//   the new parent folder has a path on disk     -> wait "waiting for the folder on disk"
//   the new place is not inside the item itself  -> failure "cannot move a folder into itself"
//   the item is still on disk                    -> changed "item is gone"
//   nothing else is at the new path              -> changed "something already exists at the new path"
//   a file still holds its indexed content       -> changed "file changed on this device"
// The rename never replaces: a target that appears after the check is the
// same "something already exists" stop. A change of letter case only is
// let through when the entry at the new path is the item itself (a
// case-insensitive disk reports it there).
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"
#include "drive/planner/names.h"

namespace drive {

using executor::changed;
namespace text = executor::text;

Attempt<Outcome> LocalSteps::move_local(const View& view, const op::MoveLocal& op) const {
  const NodeState* local = view.local.find(op.id);
  if (local == nullptr) return changed(std::string(text::kItemGone));
  auto old_path = view.local_path(op.id);
  if (!old_path) return changed(std::string(text::kItemGone));
  DRIVE_EXEC_TRY(checked_name(op.name));
  auto new_path = view.child_path(op.parent_id, op.name);
  if (!new_path) return executor::wait(std::string(text::kWaitFolderOnDisk));
  if (new_path->starts_with(*old_path + "/")) return fail(std::string(text::kIntoItself));
  DRIVE_EXEC_ASSIGN(bool there, disk_.exists(*old_path));
  if (!there) return changed(std::string(text::kItemGone));

  bool itself = false;  // the new path shows the item itself (letter case only)
  if (planner::lower_name(*old_path) == planner::lower_name(*new_path)) {
    itself = disk_.same_inode(*old_path, *new_path);
  }
  if (!itself) {
    DRIVE_EXEC_ASSIGN(bool taken, disk_.exists(*new_path));
    if (taken) return changed(std::string(text::kExistsAtNewPath));
  }
  if (local->kind == NodeKind::File) {
    auto it = view.index.find(*old_path);
    const std::optional<ContentHash> expected =
        it != view.index.end() ? it->second.content_hash : std::nullopt;
    DRIVE_EXEC_ASSIGN(bool same, unchanged(view.index, *old_path, expected));
    if (!same) return changed(std::string(text::kFileChanged));
  }
  // Replacing is right only when the "other" entry is the item itself.
  Status renamed = itself ? disk_.rename(*old_path, *new_path) : disk_.rename_noreplace(*old_path, *new_path);
  if (!renamed.ok()) {
    if (executor::occupied(renamed.error())) return changed(std::string(text::kExistsAtNewPath));
    if (executor::not_found_on_disk(renamed.error())) return changed(std::string(text::kItemGone));
    return renamed.take_error();
  }

  Outcome out = rename_tree(Outcome{}, view, *old_path, *new_path);
  NodeState moved = *local;
  moved.name = op.name;
  moved.parent_id = op.parent_id;
  out.upserts.emplace_back(Tree::Local, std::move(moved));
  if (const NodeState* synced = view.synced.find(op.id)) {
    NodeState s = *synced;
    s.name = op.name;
    s.parent_id = op.parent_id;
    if (const NodeState* remote = view.remote.find(op.id)) s.version = remote->version;
    out.upserts.emplace_back(Tree::Synced, std::move(s));
  }
  return out;
}

}  // namespace drive
