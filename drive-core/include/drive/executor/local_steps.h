// LocalSteps: the half of the executor that needs no service: the drive
// folder, the namespace, the block-worker count and the optional budget and
// controls, with the operations that only look at or change the disk and
// the helpers every kind shares (tree and sibling helpers, the content
// guards of downloads). Executor<R> adds the service client on top.
//
// Built by the sync cycle for one operation; borrows the runner's DiskFs.
// Runner thread only, apart from `unchanged`/`placed`, which only read.
// Every failure is a Stop; nothing here writes the store or the View.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/remote_node.h"
#include "drive/remote/block_records.h"
#include "drive/disk/disk_fs.h"
#include "drive/disk/folder_flushes.h"
#include "drive/disk/own_placements.h"
#include "drive/engine/outcome.h"
#include "drive/engine/view.h"
#include "drive/executor/attempt.h"
#include "drive/op/op.h"
#include "drive/executor/budget.h"

namespace drive {

class LocalSteps {
 public:
  static constexpr std::size_t kWorkers = 4;

  LocalSteps(const DiskFs& disk, NamespaceId ns, std::size_t workers = kWorkers,
             std::shared_ptr<Budget> budget = nullptr, std::shared_ptr<Controls> controls = nullptr)
      : disk_(disk), ns_(ns), workers_(workers), budget_(std::move(budget)), controls_(std::move(controls)) {}

  const DiskFs& disk() const { return disk_; }
  const NamespaceId& ns() const { return ns_; }
  // The block-parallelism setting; 0 counts as 1.
  std::size_t workers() const { return workers_ == 0 ? 1 : workers_; }
  Budget* budget() const { return budget_.get(); }
  Controls* controls() const { return controls_.get(); }
  // Folders that files were put in are noted in `to` instead of flushed at
  // once; its owner flushes them before the store records the files.
  void defer_folder_flushes(FolderFlushes* to) { flushes_ = to; }
  // Files and folders put in place are noted in `to` first, so that the
  // folder's watcher does not take them for the user's changes.
  void note_placements(OwnPlacements* to) { placements_ = to; }
  // Downloads make their files in folders held open in `in` (their owner
  // closes them), instead of walking to each folder once a file.
  void hold_folders(OpenFolders* in) { folders_ = in; }
  OpenFolders* folders() const { return folders_; }

  // --- Kinds that need no service (moves.cpp, deletes.cpp, conflicts.cpp,
  // bookkeeping.cpp).
  Attempt<Outcome> move_local(const View& view, const op::MoveLocal& op) const;
  Attempt<Outcome> delete_local(const View& view, const op::DeleteLocal& op) const;
  Attempt<Outcome> evict(const View& view, const op::Evict& op) const;
  Attempt<Outcome> conflict_copy(const View& view, const op::ConflictCopy& op) const;
  Attempt<Outcome> conflict_rename(const View& view, const op::ConflictRename& op) const;
  Attempt<Outcome> adopt(const View& view, const op::Adopt& op) const;
  static Outcome mark_synced(const op::MarkSynced& op);
  static Outcome forget_synced(const op::ForgetSynced& op);

  // --- Tree and sibling helpers (helpers.cpp).
  // Every index entry at or under `from` moved to `to`, all else kept.
  static Outcome rename_tree(Outcome outcome, const View& view, std::string_view from, std::string_view to);
  // The local item `local` (at `path`, when it has one) under the id `id`:
  // its local record, index entry and the parent of its children.
  static Outcome rekey(const View& view, const NodeState& local, const NodeId& id,
                       const std::optional<std::string>& path);
  // The local item under a fresh id and without its synced record, nor those
  // of what lies below it on disk: the next plan takes them for new items
  // (for an id the service can never take back).
  static Outcome as_new_item(const View& view, const NodeState& local);
  // Synced-tree deletes for `id` and what was synced below it, except the
  // items that are on disk outside `leaving` (moved away, planned on their
  // own).
  static Outcome forget_synced_below(Outcome outcome, const View& view, const NodeId& id,
                                     const std::set<NodeId>& leaving);
  // `name` in `folder`, or the first free "{stem} {n}{ext}".
  Attempt<std::string> free_sibling(std::string_view folder, std::string_view name) const;
  // Whether the item at `path` is exactly what was last synced.
  Attempt<bool> safe_to_delete(const View& view, std::string_view path) const;

  // --- Content guards (local_checks.cpp).
  // Whether the file at `path` holds `expected` (from the index when size,
  // mtime and inode agree, else by hashing); false for a folder or nothing.
  static Attempt<bool> unchanged(const DiskFs& disk, const Index& index, std::string_view path,
                                 const std::optional<ContentHash>& expected);
  Attempt<bool> unchanged(const Index& index, std::string_view path, const std::optional<ContentHash>& expected) const {
    return unchanged(disk_, index, path, expected);
  }
  // The index entry of the file just placed at `path`. The content hash is
  // kept only when the file still has the stat `written` (the temporary
  // file's after its flush); otherwise it is left for the next scan.
  static Attempt<IndexEntry> placed(const DiskFs& disk, std::string_view path, const NodeId& id,
                                    const std::optional<ContentHash>& hash, const std::optional<FileStat>& written);
  // The index entry of the folder just made at `path`, with its inode, so
  // that a scan knows it again when it is renamed before any scan saw it;
  // without one when it cannot be examined (gone again already).
  static IndexEntry made_folder(const DiskFs& disk, std::string path, const NodeId& id);

 protected:
  // Checks a name that the plan wants to give an item on disk.
  static Attempt<void> checked_name(std::string_view name);
  // Moves a verified temporary file (of stat `written`, made by open_write
  // in target's folder) onto `target` and flushes the folder (or notes it,
  // see defer_folder_flushes).
  Attempt<void> put_in_place(const WriteFile& temp, const std::optional<FileStat>& written,
                             const std::string& target, bool replace) const;
  // Creates the folder of an item new on disk and flushes (or notes) the
  // folder that holds its entry.
  Attempt<Outcome> create_local_folder(const std::string& path, const NodeState& node) const;
  // The records of an item a create on disk placed at its entry.
  static Outcome created_records(IndexEntry entry, const NodeState& node);

 private:
  // Flushes the folder holding the new entry `path`, or notes it for the
  // flush before the next commit: the entry is durable before the store
  // records it.
  Attempt<void> flush_entry_of(const std::string& path) const;

  const DiskFs& disk_;
  NamespaceId ns_;
  std::size_t workers_;
  std::shared_ptr<Budget> budget_;
  std::shared_ptr<Controls> controls_;
  FolderFlushes* flushes_ = nullptr;
  OwnPlacements* placements_ = nullptr;
  OpenFolders* folders_ = nullptr;
};

}  // namespace drive
