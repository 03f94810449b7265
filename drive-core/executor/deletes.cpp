// Removals on disk: Op::DeleteLocal (the item was deleted on the service)
// and Op::Evict (only the local copy goes).
//
// The plan assumed that what is on disk is exactly what was last synced.
// The removal checks and removes bottom-up, so nothing is removed that was
// not checked right before:
//   a file is removed right after its own check (it still holds the synced
//   content, by the index or by hashing);
//   a folder must be indexed as a folder, have a synced record, have every
//   listed child pass, and is then removed only while empty (a file added
//   during the walk keeps it, and itself, in place).
// A failed check before anything was removed stops with changed
// "changed on this device since the delete was planned" (Op::Evict: "...
// since it was planned"); once something is gone, the stop is Stop::Reject
// with exactly the removed items dropped from the index and both trees, so
// the next plan starts from what is left. An item with no path on disk only
// loses its records.
//
// What no scan ever indexes (a link, a device or pipe, an ignored or
// non-UTF-8 name) is never synced, so it is passed over: the walk goes on
// with its siblings, and only the folders that hold it stay. An
// Op::DeleteLocal that leaves nothing else is done: every record of the item
// and of what was below it goes, and what stays on disk is new to the next
// scan. An Op::Evict cannot end so (the item stays on the service), and
// fails with "kept on disk, not synced: {path}" (the folder, or the link), a
// per-path failure, instead of being deferred without end.
#include <optional>
#include <set>
#include <string>

#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {
namespace {

// What the walk took away: index entries of removed items, deepest first.
struct Removed {
  std::vector<IndexEntry> entries;
};

class Remover {
 public:
  Remover(const LocalSteps& steps, const View& view) : steps_(steps), view_(view) {}

  // True when the item at `path` is gone, false when it stays: a check
  // failed (refused()), or it is or holds what no scan indexes (kept()).
  Attempt<bool> remove(std::string_view path) {
    const DiskFs& disk = steps_.disk();
    DRIVE_EXEC_ASSIGN(auto stat, disk.stat(path));
    auto it = view_.index.find(std::string(path));
    if (!stat) {
      if (it != view_.index.end()) removed_.entries.push_back(it->second);
      return true;
    }
    if (it == view_.index.end()) return stat->is_link() ? keep(path) : refuse();
    const IndexEntry& entry = it->second;
    if (stat->kind != entry.kind) return refuse();
    const NodeState* synced = view_.synced.find(entry.id);
    if (entry.kind == NodeKind::File) {
      DRIVE_EXEC_ASSIGN(bool same, steps_.unchanged(view_.index, path, synced != nullptr ? synced->content_hash : std::nullopt));
      if (!same) return refuse();
      DRIVE_EXEC_TRY(disk.remove(path, NodeKind::File));
      removed_.entries.push_back(entry);
      return true;
    }
    if (synced == nullptr) return refuse();
    DRIVE_EXEC_ASSIGN(auto children, disk.list_dir(path));
    bool holds_kept = false;
    for (const DirItem& child : children) {
      DRIVE_EXEC_ASSIGN(bool gone, remove(child.path));
      if (refused_) return false;
      holds_kept = holds_kept || !gone;
    }
    if (holds_kept) return false;
    // Removed only while empty; never through a recursive removal. What
    // holds it now is either unlisted (never synced) or arrived meanwhile.
    Status rm = disk.remove_empty_dir(path);
    if (!rm.ok()) {
      if (!executor::occupied(rm.error())) return rm.take_error();
      return keep(path);
    }
    removed_.entries.push_back(entry);
    return true;
  }

  const Removed& removed() const { return removed_; }
  // A check failed: something synced changed since the plan.
  bool refused() const { return refused_; }
  // The first item kept because no scan indexes it, or the folder it keeps.
  const std::optional<std::string>& kept() const { return kept_; }

 private:
  bool refuse() {
    refused_ = true;
    return false;
  }
  bool keep(std::string_view path) {
    if (!kept_) kept_ = std::string(path);
    return false;
  }

  const LocalSteps& steps_;
  const View& view_;
  Removed removed_;
  bool refused_ = false;
  std::optional<std::string> kept_;
};

// The records of the item and what lies below it on disk, and the synced
// records below it but those of items that moved elsewhere on disk.
Outcome drop_subtrees(const View& view, const NodeId& id) {
  Outcome out;
  const std::vector<NodeId> local = view.local_subtree(id);
  for (const NodeId& n : local) out.deletes.emplace_back(Tree::Local, n);
  return LocalSteps::forget_synced_below(std::move(out), view, id, std::set<NodeId>(local.begin(), local.end()));
}

// What the removal does once only unindexed items keep something on disk.
enum class KeptEnds { Done, Fails };

Attempt<Outcome> remove_item(const LocalSteps& steps, const View& view, const NodeId& id, std::string_view refused,
                             KeptEnds kept_ends) {
  Outcome out = drop_subtrees(view, id);
  auto path = view.local_path(id);
  if (!path) return out;
  Remover remover(steps, view);
  DRIVE_EXEC_ASSIGN(bool gone, remover.remove(*path));
  if (gone || (!remover.refused() && kept_ends == KeptEnds::Done)) {
    // What stays on disk is dropped from the index with the rest.
    for (const IndexEntry* e : view.entries_under(*path)) out.removed.push_back(e->path);
    return out;
  }
  if (remover.removed().entries.empty()) {
    if (!remover.refused()) return fail(std::string(executor::text::kKeptOnDisk) + ": " + *remover.kept());
    return executor::changed(std::string(refused));
  }
  Outcome partial;
  for (const IndexEntry& e : remover.removed().entries) {
    partial.removed.push_back(e.path);
    partial.deletes.emplace_back(Tree::Local, e.id);
    partial.deletes.emplace_back(Tree::Synced, e.id);
  }
  return Stop::Reject{std::move(partial), std::string(refused)};
}

}  // namespace

Attempt<Outcome> LocalSteps::delete_local(const View& view, const op::DeleteLocal& op) const {
  return remove_item(*this, view, op.id, executor::text::kChangedSinceDelete, KeptEnds::Done);
}

Attempt<Outcome> LocalSteps::evict(const View& view, const op::Evict& op) const {
  return remove_item(*this, view, op.id, executor::text::kChangedSincePlanned, KeptEnds::Fails);
}

}  // namespace drive
