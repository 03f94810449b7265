// Tree and sibling helpers shared by several kinds: moving index entries
// with a renamed item, a free name beside an item, and whether an item is
// still exactly what was last synced.
#include "drive/executor/local_steps.h"
#include "drive/planner/names.h"

namespace drive {

Outcome LocalSteps::rename_tree(Outcome outcome, const View& view, std::string_view from, std::string_view to) {
  for (const IndexEntry* e : view.entries_under(from)) {
    IndexEntry moved = *e;
    moved.path = std::string(to) + e->path.substr(from.size());
    outcome.removed.push_back(e->path);
    outcome.entries.push_back(std::move(moved));
  }
  return outcome;
}

Outcome LocalSteps::rekey(const View& view, const NodeState& local, const NodeId& id,
                         const std::optional<std::string>& path) {
  Outcome out;
  out.deletes.emplace_back(Tree::Local, local.id);
  NodeState moved = local;
  moved.id = id;
  out.upserts.emplace_back(Tree::Local, std::move(moved));
  if (path) {
    if (auto it = view.index.find(*path); it != view.index.end()) {
      IndexEntry e = it->second;
      e.id = id;
      out.entries.push_back(std::move(e));
    }
  }
  for (const NodeId& child : view.local.children(local.id)) {
    NodeState c = *view.local.find(child);
    c.parent_id = id;
    out.upserts.emplace_back(Tree::Local, std::move(c));
  }
  return out;
}

Outcome LocalSteps::as_new_item(const View& view, const NodeState& local) {
  Outcome out = rekey(view, local, NodeId::generate(), view.local_path(local.id)).remove_node(Tree::Synced, local.id);
  // What is on disk inside a folder goes up with it as new items; with their
  // synced records kept, the plan would take them for deleted on the service.
  for (const NodeId& n : view.local_subtree(local.id)) {
    if (n != local.id && view.synced.contains(n)) out = std::move(out).remove_node(Tree::Synced, n);
  }
  return out;
}

Outcome LocalSteps::forget_synced_below(Outcome outcome, const View& view, const NodeId& id,
                                        const std::set<NodeId>& leaving) {
  for (const NodeId& n : view.synced_subtree(id)) {
    if (view.local.contains(n) && !leaving.contains(n)) continue;
    outcome.deletes.emplace_back(Tree::Synced, n);
  }
  return outcome;
}

Attempt<std::string> LocalSteps::free_sibling(std::string_view folder, std::string_view name) const {
  return planner::free_sibling(folder, name, [this](const std::string& candidate) { return disk_.exists(candidate); });
}

Attempt<bool> LocalSteps::safe_to_delete(const View& view, std::string_view path) const {
  DRIVE_EXEC_ASSIGN(auto stat, disk_.stat(path));
  if (!stat) return true;
  auto it = view.index.find(std::string(path));
  if (it == view.index.end()) return false;
  const IndexEntry& entry = it->second;
  if (stat->kind != entry.kind) return false;
  const NodeState* synced = view.synced.find(entry.id);
  if (entry.kind == NodeKind::File) {
    return unchanged(view.index, path, synced != nullptr ? synced->content_hash : std::nullopt);
  }
  if (synced == nullptr) return false;
  DRIVE_EXEC_ASSIGN(auto children, disk_.list_dir(path));
  for (const DirItem& child : children) {
    DRIVE_EXEC_ASSIGN(bool safe, safe_to_delete(view, child.path));
    if (!safe) return false;
  }
  return true;
}

}  // namespace drive
