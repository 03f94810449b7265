// Imports and discards (the contract is in intents.h).
#include "intents.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "drive/disk/names.h"
#include "drive/planner/names.h"
#include "drive/runner/context.h"
#include "drive/runner/free_name.h"
#include "drive/executor/budget.h"
#include "drive/executor/local_steps.h"

#include "drive/core/walk_up.h"

namespace drive::runner {


namespace {

// Placings tried under new conflicted-copy names before the import fails.
constexpr int kPlaceTries = 3;

// Callers have committed by the time they get here, so a source that cannot be deleted does not
// turn a finished intent into an error.
void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

// The file a replacing import stands in for, while the service has it and
// it has a place in the folder (its local path, else its remote parent).
std::optional<NodeState> replaced_file(const View& view, const NodeId& id) {
  const NodeState* r = view.remote.find(id);
  if (!r || r->kind != NodeKind::File) return std::nullopt;
  // An empty local path counts as no place. Such a file must have a remote parent, which
  // land_replacement then dereferences without a check.
  if (auto lp = view.local_path(id); (!lp || lp->empty()) && !r->parent_id) return std::nullopt;
  return *r;
}

}  // namespace

Intents::Intents(DriveEngine& engine, const DiskFs& disk, const RunnerConfig& config, const Clock& clock,
                 ErrorSink on_error)
    : engine_(engine), disk_(disk), config_(config), clock_(clock), on_error_(std::move(on_error)) {}

// Discards run first and note the imports they end in `cancelled`, so the second loop skips those.
// The result is false when nothing was queued and true otherwise, even if an import is still
// waiting for its folder. An error returns at once and leaves the intents after it untouched.
Result<bool> Intents::apply() {
  DRIVE_ASSIGN(Snapshot snap, eng().store().snapshot(false));
  if (snap.imports.empty() && snap.discards.empty()) return false;
  DRIVE_TRY(eng().load());
  std::set<ImportId> cancelled;
  for (const NodeId& d : snap.discards) DRIVE_TRY(discard(d, snap.imports, cancelled));
  for (const Import& imp : snap.imports) {
    if (cancelled.count(imp.id)) continue;
    DRIVE_TRY(import(imp));
  }
  return true;
}

// Takes the item off the disk first and commits afterwards, so a failed removal returns with the
// discard still queued. An import with the same id is finished in the same commit.
Status Intents::discard(const NodeId& d, const std::vector<Import>& imports, std::set<ImportId>& cancelled) {
  const Import* match = nullptr;
  for (const Import& imp : imports) {
    if (imp.id.as<NodeId>() == d) match = &imp;
  }
  const View view = eng().view().clone();
  Outcome outcome;
  if (auto path = view.local_path(d); path && !path->empty()) {
    const NodeState* local = view.local.find(d);
    // An id without a node in the local tree is removed as a file.
    const NodeKind kind = local && local->kind == NodeKind::Folder ? NodeKind::Folder : NodeKind::File;
    DRIVE_TRY(disk_.remove(*path, kind));
    for (const IndexEntry* e : view.entries_under(*path)) outcome.removed.push_back(e->path);
  }
  // The two trees are walked separately, because what lies below `d` can differ between them.
  const std::vector<NodeId> local_ids = view.local_subtree(d);
  for (const NodeId& id : local_ids) outcome.deletes.emplace_back(Tree::Local, id);
  for (const NodeId& id : view.synced_subtree(d)) outcome.deletes.emplace_back(Tree::Synced, id);
  DRIVE_TRY(eng().commit_local(outcome, [&](Staged& s) {
    for (const NodeId& id : local_ids) {
      s.drop_ops_for(id);
      // Cached pins go with the item; a pin of another kind stays.
      if (auto it = s.pins.find(id); it != s.pins.end() && it->second.kind == PinKind::Cached) s.drop_pin(id);
    }
    if (match) s.finish_import(match->id);
    s.finish_discard(d);
  }));
  if (match) {
    // Deleted after the commit: had the commit failed, the import would still be queued and would
    // need its source.
    remove_quietly(match->source);
    cancelled.insert(match->id);
  }
  if (config_.controls) {
    config_.controls->clear(d);
    config_.controls->finish(d);
  }
  return {};
}

// Checks the intent, picks a landing, then places and records the file. A bad name, a missing
// source or a missing replaced file ends the import for good through finish_import, while an empty
// landing returns success and leaves it queued.
Status Intents::import(const Import& imp) {
  bool names_ok = disk::valid_name(imp.name);
  for (const auto& f : imp.folders) names_ok = names_ok && disk::valid_name(f);
  if (!names_ok) return finish_import(imp, "invalid_name");
  std::error_code ec;
  // This overload returns false on an error too, so a source whose status cannot be read also ends
  // as missing.
  if (!std::filesystem::is_regular_file(imp.source, ec)) return finish_import(imp, "source_missing");

  // A working copy. The ensure functions apply each folder they register to it, so that later path
  // lookups find the folder; the same changes gather in `outcome` for the one commit at the end.
  View view = eng().view().clone();
  Outcome outcome;
  std::optional<Landing> landing;
  if (imp.replaces) {
    const std::optional<NodeState> replaced = replaced_file(view, imp.id.as<NodeId>());
    if (!replaced) return finish_import(imp, "replaced_missing");
    DRIVE_ASSIGN(landing, land_replacement(view, outcome, imp, *replaced));
  } else {
    DRIVE_ASSIGN(landing, land_new(view, outcome, imp));
  }
  if (!landing) return {};  // a folder on the way cannot be made yet: the intent waits
  return record_import(imp, *landing, outcome);
}

// A file that already has a local path is written over where it lies, the one case that sets
// replaces_own. Otherwise its remote folders are made and it lands under its remote name, or under
// a conflicted-copy name if that is taken.
Result<std::optional<Intents::Landing>> Intents::land_replacement(View& view, Outcome& outcome, const Import& imp,
                                                                   const NodeState& replaced) {
  const NodeId id = imp.id.as<NodeId>();
  Landing landing;
  if (auto lp = view.local_path(id); lp && !lp->empty()) {
    landing.target = *lp;
    landing.parent = view.local.find(id)->parent_id;
    landing.replaces_own = true;
    return std::optional<Landing>(std::move(landing));
  }
  // The parent is present here: replaced_file turns away a file with neither a local path nor a
  // remote parent.
  DRIVE_ASSIGN(bool ready, ensure_folder(view, outcome, *replaced.parent_id));
  if (!ready) return std::optional<Landing>();
  auto cp = view.child_path(replaced.parent_id, replaced.name);
  if (!cp) return std::optional<Landing>();
  landing.target = *cp;
  // Something else holds the place: it stays, the content goes beside it.
  DRIVE_ASSIGN(auto there, disk_.stat(landing.target));
  if (there) {
    DRIVE_ASSIGN(landing.target, clash_name(std::string(engine::parent_path(landing.target)), replaced.name));
  }
  // The remote state becomes the Synced side; record_import adds the Local side, with the new
  // content, under the same id.
  outcome.upserts.emplace_back(Tree::Synced, replaced);
  landing.parent = replaced.parent_id;
  return std::optional<Landing>(std::move(landing));
}

// Walks down from the import's parent, making what is missing. With folders {"a", "b"}, `q` goes
// from the parent to a and then to b, and the target is b's path joined with the import's name.
Result<std::optional<Intents::Landing>> Intents::land_new(View& view, Outcome& outcome, const Import& imp) {
  DRIVE_ASSIGN(bool ready, ensure_folder(view, outcome, imp.parent_id));
  if (!ready) return std::optional<Landing>();
  NodeId q = imp.parent_id;
  for (const auto& name : imp.folders) {
    DRIVE_ASSIGN(std::optional<NodeId> sub, ensure_subfolder(view, outcome, q, name));
    if (!sub) return std::optional<Landing>();
    q = *sub;
  }
  auto qp = view.local_path(q);
  if (!qp) return std::optional<Landing>();
  Landing landing;
  landing.target = engine::join(*qp, imp.name);
  landing.parent = q;
  DRIVE_ASSIGN(auto there, disk_.stat(landing.target));
  if (there) {
    // Equal content already at the target counts as the import itself, so nothing is placed. A
    // retry after a failed commit can find the file it placed earlier this way instead of making a
    // second copy.
    if (runner::same_file(disk_, landing.target, imp.source)) {
      landing.in_place = true;
    } else {
      // Looked up before the target is renamed below. An item the index does not know leaves
      // conflict_of empty, and the copy is then recorded without a conflict.
      if (auto it = view.index.find(landing.target); it != view.index.end()) landing.conflict_of = it->second.id;
      DRIVE_ASSIGN(landing.target, clash_name(*qp, imp.name));
    }
  }
  return std::optional<Landing>(std::move(landing));
}

// The first free conflicted-copy name of `name` in `folder`.
Result<std::string> Intents::clash_name(const std::string& folder, const std::string& name) {
  const std::string copy = planner::conflict_name(name, runner::context_at(config_.label, now()));
  return runner::free_name(disk_, folder.empty() ? std::nullopt : std::optional<std::string>(folder), copy);
}

// Hashes and stats the file where it finally lies, not the source, so the index entry and the
// Local node describe what is on disk. The name is read back from `target` because place may have
// moved to another one.
Status Intents::record_import(const Import& imp, const Landing& landing, Outcome& outcome) {
  const NodeId id = imp.id.as<NodeId>();
  std::string target = landing.target;
  if (!landing.in_place) {
    // The base for further clash names. A new import passes its own name even if the landing is
    // already a conflicted copy, so a second clash does not build on the first one's name.
    const std::string name = imp.replaces ? engine::last_component(landing.target) : imp.name;
    DRIVE_ASSIGN(target, place(imp.source, landing, id, name));
  }
  DRIVE_ASSIGN(ChunkedFile chunked, disk_.chunk(target));
  DRIVE_ASSIGN(std::optional<FileStat> stat, disk_.stat(target));
  if (!stat) return Error::not_found(target);
  IndexEntry entry = stat->entry(target, id, chunked.content_hash);
  if (landing.conflict_of) {
    entry.conflict_of = landing.conflict_of;
    entry.conflict_reason = "name";
  }
  outcome.entries.push_back(entry);
  outcome.upserts.emplace_back(Tree::Local, NodeState{id, landing.parent, engine::last_component(target), NodeKind::File,
                                                      chunked.content_hash, std::nullopt, 0});
  return commit_import(imp, outcome);
}

// Looks for the folder in the local tree, then the remote tree, then on disk, and makes it last.
// Names compare in lower case, so "Docs" finds "docs". The remote tree comes before the disk so
// that a folder the service has is registered under its remote id.
Result<std::optional<NodeId>> Intents::ensure_subfolder(View& view, Outcome& pending, const NodeId& parent,
                                                       const std::string& name) {
  const std::string lower = planner::lower_name(name);
  for (const NodeId& child : view.local.children(parent)) {
    const NodeState* n = view.local.find(child);
    if (n && n->kind == NodeKind::Folder && planner::lower_name(n->name) == lower) return std::optional<NodeId>(child);
  }
  for (const NodeId& child : view.remote.children(parent)) {
    const NodeState* n = view.remote.find(child);
    if (n && n->kind == NodeKind::Folder && planner::lower_name(n->name) == lower) {
      DRIVE_ASSIGN(bool ok, ensure_folder(view, pending, child));
      return ok ? std::optional<NodeId>(child) : std::nullopt;
    }
  }
  auto path = view.child_path(parent, name);
  if (!path) return std::optional<NodeId>();
  DRIVE_ASSIGN(std::optional<FileStat> there, disk_.stat(*path));
  // A file or link in the way gives no folder, and the import waits.
  if (there && there->kind != NodeKind::Folder) return std::optional<NodeId>();
  if (!there) {
    DRIVE_TRY(disk_.create_dir(*path));
  } else if (auto it = view.index.find(*path); it != view.index.end()) {
    return std::optional<NodeId>(it->second.id);
  }
  const NodeId id;
  Outcome registered = Outcome{}
                           .entry(LocalSteps::made_folder(disk_, *path, id))
                           .upsert(Tree::Local, NodeState{id, parent, name, NodeKind::Folder, std::nullopt,
                                                          std::nullopt, 0});
  // Applied at once so that a subfolder of this one can resolve its path. There is no Synced node,
  // unlike in ensure_folder, since no remote folder matched.
  view.apply(registered);
  for (auto& e : registered.entries) pending.entries.push_back(e);
  for (auto& u : registered.upserts) pending.upserts.push_back(u);
  return std::optional<NodeId>(id);
}

// Makes a remote folder and its missing ancestors on disk. A folder that already has a local path
// leaves the chain empty and returns true directly.
Result<bool> Intents::ensure_folder(View& view, Outcome& pending, const NodeId& folder) {
  // The remote folders from `folder` up to the first one on disk; a walk that
  // meets anything else, or ends without finding one, fails.
  std::vector<NodeState> chain;
  if (!view.local_path(folder)) {
    bool folders = true;
    // If c lies in b and b in a, and a is on disk, asking for c collects c, then b, and stops
    // there because b's parent has a local path. The step limit bounds the walk.
    const WalkEnd end = walk_up(view.remote.nodes(), folder, kMaxAncestors + 1, [&](const NodeState& r) {
      folders = r.kind == NodeKind::Folder;
      if (folders) chain.push_back(r);
      return folders && !(r.parent_id && view.local_path(*r.parent_id));
    });
    if (end != WalkEnd::Stopped || !folders) return false;
  }
  // Runs from the topmost folder down, since child_path needs the parent in the view, and each
  // pass puts it there for the next.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const NodeState& f = *it;
    auto path = view.child_path(f.parent_id, f.name);
    if (!path) return false;
    DRIVE_ASSIGN(std::optional<FileStat> there, disk_.stat(*path));
    if (there && there->kind != NodeKind::Folder) return false;
    if (!there) DRIVE_TRY(disk_.create_dir(*path));
    // The Local node drops the revision and version; the Synced node keeps the remote ones.
    NodeState local = f;
    local.revision_id.reset();
    local.version = 0;
    Outcome registered =
        Outcome{}.entry(LocalSteps::made_folder(disk_, *path, f.id)).upsert(Tree::Local, local).upsert(Tree::Synced, f);
    view.apply(registered);
    for (auto& e : registered.entries) pending.entries.push_back(e);
    for (auto& u : registered.upserts) pending.upserts.push_back(u);
  }
  return true;
}

// Brings the content in under a temporary name and renames it into place, so the target name does
// not show a partly written file. Returns the path finally used, which can differ from
// landing.target.
Result<std::string> Intents::place(const std::filesystem::path& source, const Landing& landing, const NodeId& id,
                                   const std::string& name) {
  std::string target = landing.target;
  const std::string temp = DiskFs::temp_for(target, id.as<OpId>());
  (void)disk_.remove(temp, NodeKind::File);
  // Flushed with its folder by import_file, so the source may go after this.
  DRIVE_TRY(disk_.import_file(source, temp));
  const std::string folder(engine::parent_path(target));
  // The first pass tries the landing's own target and each later one a fresh clash name: with
  // kPlaceTries at 3 that is up to four renames. An error other than EEXIST ends the loop at once.
  for (int tries = 0;; ++tries) {
    // Overwriting is allowed just for the file the import replaces; elsewhere the rename must fail
    // if something holds the name.
    Status moved = landing.replaces_own ? disk_.rename(temp, target) : disk_.rename_noreplace(temp, target);
    if (moved) break;
    const bool taken = moved.error().is(ErrorKind::Io) && moved.error().io_code() == EEXIST;
    if (!taken || tries == kPlaceTries) {
      (void)disk_.remove(temp, NodeKind::File);
      return moved.take_error();
    }
    // Something appeared at the target since it was chosen: it stays.
    auto beside = clash_name(folder, name);
    if (!beside) {
      (void)disk_.remove(temp, NodeKind::File);
      return beside.take_error();
    }
    target = std::move(*beside);
  }
  // The caller deletes the source next: the new name must be on disk first.
  DRIVE_TRY(disk_.flush_dir(folder));
  return target;
}

// The trees, the pin and the end of the import go into one commit, so a failure leaves the import
// queued with its source in place.
Status Intents::commit_import(const Import& imp, const Outcome& outcome) {
  const std::int64_t t = now();
  const NodeId id = imp.id.as<NodeId>();
  DRIVE_TRY(eng().commit_local(outcome, [&](Staged& s) {
    if (imp.keep) s.put_pin(Pin{id, PinKind::Cached, t, t});
    s.finish_import(imp.id);
  }));
  remove_quietly(imp.source);
  return {};
}

// Ends an import that cannot be carried out: the empty outcome changes no tree, and the reason is
// reported once the commit has succeeded.
Status Intents::finish_import(const Import& imp, const std::optional<std::string>& reason) {
  DRIVE_TRY(eng().commit_local(Outcome{}, [&](Staged& s) { s.finish_import(imp.id); }));
  remove_quietly(imp.source);
  if (reason) file_error(imp.name, *reason);
  return {};
}

}  // namespace drive::runner
