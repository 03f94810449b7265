// Imports and discards: intents kept in the store until the runner carries
// them out at the start of a cycle (streaming modes only). Each finished
// intent is one commit_local: the disk change, the tree and index records
// and the removal of the intent reach the store together. A failing step
// ends the pass; the intent stays pending and its disk work, repeated, finds
// its own results.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "drive/disk/names.h"
#include "drive/planner/names.h"
#include "drive/runner/context.h"
#include "drive/runner/free_name.h"
#include "drive/executor/budget.h"
#include "drive/runner/runner.h"

#include "drive/core/walk_up.h"

namespace drive {

namespace {

void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

Status Runner::apply_intents() {
  DRIVE_ASSIGN(Snapshot snap, eng().store().snapshot(false));
  if (snap.imports.empty() && snap.discards.empty()) return {};
  DRIVE_TRY(eng().load());
  std::set<ImportId> cancelled;
  for (const NodeId& d : snap.discards) DRIVE_TRY(discard(d, snap.imports, cancelled));
  for (const Import& imp : snap.imports) {
    if (cancelled.count(imp.id)) continue;
    DRIVE_TRY(import(imp));
  }
  st_.rescan = true;
  return {};
}

Status Runner::discard(const NodeId& d, const std::vector<Import>& imports, std::set<ImportId>& cancelled) {
  const Import* match = nullptr;
  for (const Import& imp : imports) {
    if (imp.id.as<NodeId>() == d) match = &imp;
  }
  const View view = eng().view().clone();
  Outcome outcome;
  if (auto path = view.local_path(d); path && !path->empty()) {
    const NodeState* local = view.local.find(d);
    const NodeKind kind = local && local->kind == NodeKind::Folder ? NodeKind::Folder : NodeKind::File;
    DRIVE_TRY(disk_.remove(*path, kind));
    for (const IndexEntry* e : view.entries_under(*path)) outcome.removed.push_back(e->path);
  }
  const std::vector<NodeId> local_ids = view.local_subtree(d);
  for (const NodeId& id : local_ids) outcome.deletes.emplace_back(Tree::Local, id);
  for (const NodeId& id : view.synced_subtree(d)) outcome.deletes.emplace_back(Tree::Synced, id);
  DRIVE_TRY(eng().commit_local(outcome, [&](Staged& s) {
    for (const NodeId& id : local_ids) {
      s.drop_ops_for(id);
      if (auto it = s.pins.find(id); it != s.pins.end() && it->second.kind == PinKind::Cached) s.drop_pin(id);
    }
    if (match) s.finish_import(match->id);
    s.finish_discard(d);
  }));
  if (match) {
    remove_quietly(match->source);
    cancelled.insert(match->id);
  }
  if (config_.controls) {
    config_.controls->clear(d);
    config_.controls->finish(d);
  }
  return {};
}

Status Runner::import(const Import& imp) {
  bool names_ok = disk::valid_name(imp.name);
  for (const auto& f : imp.folders) names_ok = names_ok && disk::valid_name(f);
  if (!names_ok) return finish_import(imp, "invalid_name");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(imp.source, ec)) return finish_import(imp, "source_missing");

  View view = eng().view().clone();
  Outcome outcome;
  const NodeId id = imp.id.as<NodeId>();
  std::string target;
  std::optional<NodeId> parent;
  std::optional<NodeId> conflict_of;
  bool in_place = false;

  // The first free conflicted-copy name of `name` in `folder`.
  auto clash_name = [&](const std::string& folder, const std::string& name) -> Result<std::string> {
    const std::string copy = planner::conflict_name(name, runner::context_at(config_.label, now()));
    return runner::free_name(disk_, folder.empty() ? std::nullopt : std::optional<std::string>(folder), copy);
  };

  if (imp.replaces) {
    const NodeState* r = view.remote.find(id);
    if (!r || r->kind != NodeKind::File) return finish_import(imp, "replaced_missing");
    const NodeState replaced = *r;
    if (auto lp = view.local_path(id); lp && !lp->empty()) {
      target = *lp;
      parent = view.local.find(id)->parent_id;
    } else {
      if (!replaced.parent_id) return finish_import(imp, "replaced_missing");
      DRIVE_ASSIGN(bool ready, ensure_folder(view, outcome, *replaced.parent_id));
      if (!ready) return {};
      auto cp = view.child_path(replaced.parent_id, replaced.name);
      if (!cp) return {};
      target = *cp;
      // Something else holds the place: it stays, the content goes beside it.
      DRIVE_ASSIGN(auto there, disk_.stat(target));
      if (there) {
        DRIVE_ASSIGN(target, clash_name(std::string(engine::parent_path(target)), replaced.name));
      }
      outcome.upserts.emplace_back(Tree::Synced, replaced);
      parent = replaced.parent_id;
    }
  } else {
    DRIVE_ASSIGN(bool ready, ensure_folder(view, outcome, imp.parent_id));
    if (!ready) return {};
    NodeId q = imp.parent_id;
    for (const auto& name : imp.folders) {
      DRIVE_ASSIGN(std::optional<NodeId> sub, ensure_subfolder(view, outcome, q, name));
      if (!sub) return {};
      q = *sub;
    }
    auto qp = view.local_path(q);
    if (!qp) return {};
    target = engine::join(*qp, imp.name);
    DRIVE_ASSIGN(auto there, disk_.stat(target));
    if (there) {
      auto abs = disk_.abs(target);
      if (abs.ok() && runner::same_file(*abs, imp.source)) {
        in_place = true;
      } else {
        if (auto it = view.index.find(target); it != view.index.end()) conflict_of = it->second.id;
        DRIVE_ASSIGN(target, clash_name(*qp, imp.name));
      }
    }
    parent = q;
  }

  DRIVE_ASSIGN(std::filesystem::path abs, disk_.abs(target));
  if (!in_place) DRIVE_TRY(place(imp.source, abs, id));
  DRIVE_ASSIGN(ChunkedFile chunked, disk_.chunk(target));
  DRIVE_ASSIGN(std::optional<FileStat> stat, disk_.stat(target));
  if (!stat) return Error::not_found(target);
  IndexEntry entry = stat->entry(target, id, chunked.content_hash);
  if (conflict_of) {
    entry.conflict_of = conflict_of;
    entry.conflict_reason = "name";
  }
  outcome.entries.push_back(entry);
  outcome.upserts.emplace_back(
      Tree::Local, NodeState{id, parent, engine::last_component(target), NodeKind::File, chunked.content_hash, std::nullopt, 0});
  return commit_import(imp, outcome);
}

Result<std::optional<NodeId>> Runner::ensure_subfolder(View& view, Outcome& pending, const NodeId& parent,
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
  if (there && there->kind != NodeKind::Folder) return std::optional<NodeId>();
  if (!there) {
    DRIVE_TRY(disk_.create_dir(*path));
  } else if (auto it = view.index.find(*path); it != view.index.end()) {
    return std::optional<NodeId>(it->second.id);
  }
  const NodeId id;
  Outcome registered = Outcome{}
                           .entry(engine::folder_entry(*path, id))
                           .upsert(Tree::Local, NodeState{id, parent, name, NodeKind::Folder, std::nullopt,
                                                          std::nullopt, 0});
  view.apply(registered);
  for (auto& e : registered.entries) pending.entries.push_back(e);
  for (auto& u : registered.upserts) pending.upserts.push_back(u);
  return std::optional<NodeId>(id);
}

Result<bool> Runner::ensure_folder(View& view, Outcome& pending, const NodeId& folder) {
  // The remote folders from `folder` up to the first one on disk; a walk that
  // meets anything else, or ends without finding one, fails.
  std::vector<NodeState> chain;
  if (!view.local_path(folder)) {
    bool folders = true;
    const WalkEnd end = walk_up(view.remote.nodes(), folder, kMaxAncestors + 1, [&](const NodeState& r) {
      folders = r.kind == NodeKind::Folder;
      if (folders) chain.push_back(r);
      return folders && !(r.parent_id && view.local_path(*r.parent_id));
    });
    if (end != WalkEnd::Stopped || !folders) return false;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const NodeState& f = *it;
    auto path = view.child_path(f.parent_id, f.name);
    if (!path) return false;
    DRIVE_ASSIGN(std::optional<FileStat> there, disk_.stat(*path));
    if (there && there->kind != NodeKind::Folder) return false;
    if (!there) DRIVE_TRY(disk_.create_dir(*path));
    NodeState local = f;
    local.revision_id.reset();
    local.version = 0;
    Outcome registered =
        Outcome{}.entry(engine::folder_entry(*path, f.id)).upsert(Tree::Local, local).upsert(Tree::Synced, f);
    view.apply(registered);
    for (auto& e : registered.entries) pending.entries.push_back(e);
    for (auto& u : registered.upserts) pending.upserts.push_back(u);
  }
  return true;
}

Status Runner::place(const std::filesystem::path& source, const std::filesystem::path& target, const NodeId& id) {
  const std::filesystem::path temp = target.parent_path() / DiskFs::temp_for(target.filename().string(), id.as<OpId>());
  remove_quietly(temp);
  // The source check follows links, so the link follows them too.
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Error::io(ec.value(), ec.message());
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    remove_quietly(temp);
    return Error::io(ec.value(), ec.message());
  }
  return {};
}

Status Runner::commit_import(const Import& imp, const Outcome& outcome) {
  const std::int64_t t = now();
  const NodeId id = imp.id.as<NodeId>();
  DRIVE_TRY(eng().commit_local(outcome, [&](Staged& s) {
    if (imp.keep) s.put_pin(Pin{id, PinKind::Cached, t, t});
    s.finish_import(imp.id);
  }));
  remove_quietly(imp.source);
  return {};
}

Status Runner::finish_import(const Import& imp, const std::optional<std::string>& reason) {
  DRIVE_TRY(eng().commit_local(Outcome{}, [&](Staged& s) { s.finish_import(imp.id); }));
  remove_quietly(imp.source);
  if (reason) file_error(imp.name, *reason);
  return {};
}

}  // namespace drive
