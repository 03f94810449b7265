#include "plan_scope.h"

#include <algorithm>

#include "drive/core/item_name.h"
#include "drive/core/walk_up.h"

namespace drive::planner {

namespace {

// One row per id of the three trees, by walking the three sorted sequences
// side by side.
std::vector<Row> make_rows(const NodeId& root, const VisibleMap& remote, const VisibleMap& local,
                           const NodeMap& synced, const VisibleSet& remote_dirty, const VisibleSet& local_dirty) {
  std::vector<Row> rows;
  rows.reserve(std::max({remote.size(), local.size(), synced.size()}));
  std::size_t r = 0;
  std::size_t l = 0;
  auto s = synced.begin();
  while (r < remote.size() || l < local.size() || s != synced.end()) {
    // The least id at the front of the three.
    Row row;
    bool found = false;
    auto consider = [&](const NodeId& id) {
      if (!found || id < row.id) row.id = id;
      found = true;
    };
    if (r < remote.size()) consider(remote.at(r).first);
    if (l < local.size()) consider(local.at(l).first);
    if (s != synced.end()) consider(s->first);
    if (r < remote.size() && remote.at(r).first == row.id) {
      row.remote = remote.at(r).second;
      if (remote_dirty.contains_at(r)) row.facts |= kRemoteDirty;
      ++r;
    }
    if (l < local.size() && local.at(l).first == row.id) {
      row.local = local.at(l).second;
      if (local_dirty.contains_at(l)) row.facts |= kLocalDirty;
      ++l;
    }
    if (s != synced.end() && s->first == row.id) {
      row.synced = &s->second;
      ++s;
    }
    if (row.id != root) rows.push_back(row);
  }
  return rows;
}

// Local copies outside the selection that are unchanged and unmoved since the
// last sync, with nothing changed or moved below them.
void find_evictions(PlanScope& scope) {
  VisibleSet moved(scope.local);
  for (const auto& row : scope.rows) {
    if (row.local != nullptr && row.synced != nullptr && !same_place(*row.local, *row.synced)) {
      mark_upwards(scope.root, scope.local, row.id, moved);
    }
  }
  for (auto& row : scope.rows) {
    if (!scope.outside(row.id) || row.has(kLocalDirty) || moved.contains(row.id)) continue;
    const NodeState* s = row.synced;
    const NodeState* l = row.local;
    if (s == nullptr || l == nullptr || !same_place(*l, *s)) continue;
    if (l->is_folder() || (s->is_file() && l->content_hash == s->content_hash)) row.facts |= kEvict;
  }
}

// Items gone on disk whose service copy still holds an item that moved away
// on disk: deleting them there now would take that item along to the trash,
// so they wait for its move. Likewise items gone on the service that hold an
// item moved in on disk are put back rather than deleted with it, and so are
// items gone on disk that received an item moved in on the service.
void find_movers(PlanScope& scope) {
  VisibleSet holding(scope.remote);
  VisibleSet receiving(scope.local);
  VisibleSet receiving_remote(scope.remote);
  bool any = false;
  for (const auto& row : scope.rows) {
    const NodeState* l = row.local;
    const NodeState* r = row.remote;
    const NodeState* s = row.synced;
    if (l == nullptr || r == nullptr || s == nullptr) continue;
    if (!same_place(*l, *s)) {
      mark_upwards(scope.root, scope.remote, row.id, holding);
      if (l->parent_id) mark_upwards(scope.root, scope.local, *l->parent_id, receiving);
      any = true;
    }
    if (!same_place(*r, *s) && r->parent_id) {
      mark_upwards(scope.root, scope.remote, *r->parent_id, receiving_remote);
      any = true;
    }
  }
  if (!any) return;
  for (auto& row : scope.rows) {
    if (row.remote != nullptr && row.local == nullptr) {
      if (holding.contains(row.id)) row.facts |= kHoldsMover;
      if (receiving_remote.contains(row.id)) row.facts |= kReceivesRemoteMover;
    }
    if (row.local != nullptr && row.remote == nullptr && receiving.contains(row.id)) row.facts |= kReceivesMover;
  }
}

// Service names the disk cannot hold (valid_name): such an item, and what
// lies below it while it has no local copy, stays off disk.
void find_unsafe_names(PlanScope& scope) {
  const bool any = std::any_of(scope.remote.begin(), scope.remote.end(),
                               [](const VisibleMap::Entry& e) { return !valid_name(e.second->name); });
  if (!any) return;
  auto find = [&](const NodeId& id) { return scope.remote.find(id); };
  for (auto& row : scope.rows) {
    if (row.remote == nullptr) continue;
    const bool unsafe = !valid_name(row.remote->name);
    // Whether a folder above, without a local copy, is itself unsafe.
    bool under_unsafe = false;
    if (row.remote->parent_id && *row.remote->parent_id != scope.root) {
      walk_up(find, *row.remote->parent_id, kMaxAncestors, [&](const NodeState& up) {
        if (up.id == scope.root || scope.local_of(up.id) != nullptr) return false;
        under_unsafe = !valid_name(up.name);
        return !under_unsafe && up.parent_id != scope.root;
      });
    }
    if (row.local == nullptr && (unsafe || under_unsafe)) row.facts |= kOffDisk;
    if (unsafe && !under_unsafe && !scope.outside(row.id)) row.facts |= kUnsafeName;
  }
}

void classify(PlanScope& scope) {
  for (auto& row : scope.rows) {
    if (row.has(kEvict) || row.synced == nullptr) continue;
    if (row.remote != nullptr && row.local == nullptr) {
      // Deleted on disk; a change below on the service, or an item moved in
      // there, keeps it.
      if (row.has(kRemoteDirty) || row.has(kHoldsMover) || row.has(kReceivesRemoteMover)) continue;
      if (scope.mirror && scope.outside(row.id)) continue;
      row.facts |= kRemoteDeletion;
    } else if (row.local != nullptr && row.remote == nullptr) {
      // Deleted on the service; a change below on disk, or an item moved in
      // from elsewhere on disk, brings it back.
      row.facts |= row.has(kLocalDirty) || row.has(kReceivesMover) ? kRestore : kLocalDeletion;
    }
  }
}

// Service items that would come to disk but for another item that holds
// their name there in another letter case, and that the service holds beside
// them: on a disk that folds case, they stay off it for as long as both do.
// (An item that holds the name only on disk is planned under its own id.)
void find_case_twins(PlanScope& scope) {
  if (!scope.ctx.disk_folds_case) return;  // the disk holds both
  for (auto& row : scope.rows) {
    if (row.remote == nullptr || row.local != nullptr || scope.outside(row.id)) continue;
    if (row.has(kOffDisk) || row.has(kRemoteDeletion) || row.has(kHoldsMover)) continue;
    if (scope.case_twin(*row.remote) != nullptr) row.facts |= kCaseTwin;
  }
}

}  // namespace

const NodeId* PlanScope::local_holder(const NodeState& r) const {
  const NodeId* holder = local_names.find(key_of(r));
  if (holder == nullptr || *holder == r.id) return nullptr;
  const Row* other = row_of(*holder);
  if (ctx.disk_folds_case || other == nullptr || other->remote == nullptr) return holder;
  const NodeId* exact = local_exact_names.find(key_of(r, Letters::Exact));
  return exact != nullptr && *exact != r.id ? exact : nullptr;
}

const NodeId* PlanScope::case_twin(const NodeState& r) const {
  if (!ctx.disk_folds_case) return nullptr;
  const NameKey key = key_of(r);
  const NodeId* holder = local_names.find(key);
  if (holder == nullptr || *holder == r.id) return nullptr;
  const Row* other = row_of(*holder);
  if (other == nullptr || other->remote == nullptr || key_of(*other->remote) != key) return nullptr;
  return holder;
}

const Row* PlanScope::row_of(const NodeId& id) const {
  auto it = std::lower_bound(rows.begin(), rows.end(), id, [](const Row& row, const NodeId& wanted) { return row.id < wanted; });
  return it != rows.end() && it->id == id ? &*it : nullptr;
}

PlanScope make_scope(const PlanContext& ctx, const NodeMap& remote, const NodeMap& local, const NodeMap& synced,
                     const NodeId& root, const std::set<NodeId>* selection, bool mirror) {
  PlanScope scope{ctx, root, selection, mirror, visible(root, remote), visible(root, local), {}, {}, {}, {}};
  scope.remote_names = names(scope.remote);
  scope.local_names = names(scope.local);
  if (!ctx.disk_folds_case) scope.local_exact_names = names(scope.local, Letters::Exact);
  scope.rows = make_rows(root, scope.remote, scope.local, synced, dirty(root, scope.remote, synced),
                         dirty(root, scope.local, synced));
  if (scope.has_selection()) find_evictions(scope);
  find_movers(scope);
  find_unsafe_names(scope);
  classify(scope);
  find_case_twins(scope);
  return scope;
}

}  // namespace drive::planner
