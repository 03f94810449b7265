// Conflict steps on disk: Op::ConflictCopy (both sides changed a file; the
// local one steps aside as a conflicted copy) and Op::ConflictRename (two
// items would share one name; this one takes a free one).
//
// The plan assumed, and each broken premise stops with:
//   ConflictCopy: the local file has a path and is on disk
//                   -> changed "conflicting file is gone"
//                 the copy is there after the rename
//                   -> changed "conflicted copy is gone"
//   ConflictRename: the item has a local record, a path and is on disk
//                   -> changed "renamed item is gone"
//   both: the wanted name is one path component
//                   -> failure "unsafe item name {}"
//         the free name found is still free when renaming (the rename
//         never replaces) -> changed "something already exists at the new path"
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {

using executor::changed;
namespace text = executor::text;

namespace {

// A rename that never replaces, its refusals turned into the given stops.
Attempt<void> move_aside(const DiskFs& disk, const std::string& from, const std::string& to, std::string_view gone) {
  Status renamed = disk.rename_noreplace(from, to);
  if (renamed.ok()) return {};
  if (executor::occupied(renamed.error())) return changed(std::string(text::kExistsAtNewPath));
  if (executor::not_found_on_disk(renamed.error())) return changed(std::string(gone));
  return renamed.take_error();
}

}  // namespace

Attempt<Outcome> LocalSteps::conflict_copy(const View& view, const op::ConflictCopy& op) const {
  auto path = view.local_path(op.local.id);
  if (!path) return changed(std::string(text::kConflictingGone));
  DRIVE_EXEC_ASSIGN(bool there, disk_.exists(*path));
  if (!there) return changed(std::string(text::kConflictingGone));
  DRIVE_EXEC_TRY(checked_name(op.conflict_name));
  DRIVE_EXEC_ASSIGN(std::string copy, free_sibling(engine::parent_path(*path), op.conflict_name));
  DRIVE_EXEC_TRY(move_aside(disk_, *path, copy, text::kConflictingGone));
  DRIVE_EXEC_ASSIGN(auto stat, disk_.stat(copy));
  if (!stat) return changed(std::string(text::kCopyGone));

  const NodeId id;  // fresh
  // The copy keeps the original's indexed size, time and inode, as a move
  // does: a file edited after the scan then looks changed to the next scan,
  // which rehashes it, instead of vouching for the stale hash forever.
  IndexEntry entry;
  if (auto it = view.index.find(*path); it != view.index.end()) {
    entry = it->second;
    entry.path = copy;
    entry.id = id;
    entry.content_hash = op.local.content_hash;
  } else {
    entry = stat->entry(copy, id, op.local.content_hash);
  }
  entry.conflict_of = op.remote.id;
  entry.conflict_reason = "edit";

  Outcome out;
  out.removed.push_back(*path);
  out.entries.push_back(std::move(entry));
  out.deletes.emplace_back(Tree::Local, op.local.id);
  NodeState local = op.local;
  local.id = id;
  local.name = engine::last_component(copy);
  out.upserts.emplace_back(Tree::Local, std::move(local));
  return out;
}

Attempt<Outcome> LocalSteps::conflict_rename(const View& view, const op::ConflictRename& op) const {
  const NodeState* local = view.local.find(op.id);
  if (local == nullptr) return changed(std::string(text::kRenamedGone));
  auto path = view.local_path(op.id);
  if (!path) return changed(std::string(text::kRenamedGone));
  DRIVE_EXEC_TRY(checked_name(op.name));
  DRIVE_EXEC_ASSIGN(std::string target, free_sibling(engine::parent_path(*path), op.name));
  DRIVE_EXEC_ASSIGN(bool there, disk_.exists(*path));
  if (!there) return changed(std::string(text::kRenamedGone));
  DRIVE_EXEC_TRY(move_aside(disk_, *path, target, text::kRenamedGone));

  Outcome out = rename_tree(Outcome{}, view, *path, target);
  if (view.synced.find(op.id) == nullptr && local->kind == NodeKind::File) {
    for (IndexEntry& e : out.entries) {
      if (e.id != op.id) continue;
      e.conflict_of = op.conflict_of;
      e.conflict_reason = op.reason == ConflictReason::Name ? "name" : "edit";
      break;
    }
  }
  NodeState renamed = *local;
  renamed.name = engine::last_component(target);
  out.upserts.emplace_back(Tree::Local, std::move(renamed));
  return out;
}

}  // namespace drive
