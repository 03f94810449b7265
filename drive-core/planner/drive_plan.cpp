#include "drive/planner/drive_plan.h"

#include <algorithm>

#include "clash_check.h"
#include "drive/planner/names.h"
#include "drive/planner/node_plan.h"
#include "plan_scope.h"

namespace drive::planner {

namespace {

Op conflict_rename(const PlanScope& scope, const NodeState& l, const NodeId& other) {
  return Op::ConflictRename{l.id, conflict_name(l.name, scope.ctx), other, ConflictReason::Name};
}

// A remote item to be made on disk, unless another local item holds its name
// there (see PlanScope::local_holder) or its name, or a folder's above it,
// cannot be on disk.
std::vector<Op> create_local(const PlanScope& scope, const NodeState& r) {
  if (scope.local_holder(r) != nullptr) return {};
  if (scope.holds(r.id, kOffDisk)) return {};
  return {Op::CreateLocal{r}};
}

// S and L: gone on the service.
std::vector<Op> deleted_on_service(const PlanScope& scope, const Row& row) {
  const NodeState& l = *row.local;
  if (row.has(kRestore)) {
    // The restore of the parent covers it.
    if (scope.holds(l.parent_id, kRestore)) return {};
    return {Op::RestoreRemote{l}};
  }
  // In the local-deletion set: one delete for the topmost node.
  if (scope.holds(l.parent_id, kLocalDeletion) || scope.holds(l.parent_id, kRestore)) return {};
  return {Op::DeleteLocal{l.id}};
}

// S and R: gone on disk.
std::vector<Op> deleted_on_disk(const PlanScope& scope, const Row& row) {
  const NodeState& r = *row.remote;
  if (row.has(kHoldsMover)) return {};
  if (row.has(kRemoteDeletion)) {
    if (scope.holds(r.parent_id, kRemoteDeletion)) return {};
    return {Op::DeleteRemote{r.id, r.version}};
  }
  // Kept on the service: something below changed there, or it lies outside a
  // mirror selection.
  if (scope.outside(r.id)) return {Op::ForgetSynced{r.id}};
  return create_local(scope, r);
}

// R only: new on the service.
std::vector<Op> new_on_service(const PlanScope& scope, const Row& row) {
  if (scope.outside(row.id)) return {};
  return create_local(scope, *row.remote);
}

// L only: new on disk. O is the item the service has under L's key.
std::vector<Op> new_on_disk(const PlanScope& scope, const Row& row) {
  const NodeState& l = *row.local;
  const NameKey key = key_of(l);
  const NodeId* holder = scope.remote_names.find(key);
  if (holder == nullptr || *holder == l.id) return {Op::CreateRemote{l}};
  const NodeId& o = *holder;
  const Row& other = *scope.row_of(o);  // in the remote name index, so visible there
  if (other.local != nullptr) {
    // O is on disk too. Wait only while it is moving away from this name on
    // disk (the service follows that move); otherwise nothing would ever free
    // the name.
    const bool moving_away = other.synced != nullptr && !same_place(*other.local, *other.synced) &&
                             key_of(*other.local) != key;
    if (moving_away) return {};
    return {conflict_rename(scope, l, o)};
  }
  if (other.has(kRemoteDeletion)) return {};
  if (scope.mirror && scope.outside(o)) return {conflict_rename(scope, l, o)};
  const NodeState& ro = *other.remote;
  if ((l.is_folder() && ro.is_folder()) || (l.is_file() && ro.is_file() && l.content_hash == ro.content_hash)) {
    return {Op::Adopt{l, ro}};
  }
  return {conflict_rename(scope, l, o)};
}

// Which records exist decides the group.
std::vector<Op> node_ops(const PlanScope& scope, const Row& row) {
  const bool s = row.synced != nullptr;
  const bool l = row.local != nullptr;
  const bool r = row.remote != nullptr;
  if ((s && l && r) || (s && !l && !r) || (!s && l && r)) return plan(scope.ctx, row.synced, row.local, row.remote);
  if (s && l) return deleted_on_service(scope, row);
  if (s) return deleted_on_disk(scope, row);
  if (l) return new_on_disk(scope, row);
  return new_on_service(scope, row);
}

// Mirror mode: the service moved the node into an excluded folder that has no
// copy on disk. A clean node leaves the disk; local changes stay and only the
// move is dropped, a changed file being kept as a conflicted copy.
std::vector<Op> mirror_check(const PlanScope& scope, const Row& row, std::vector<Op> ops) {
  if (!scope.has_selection() || !scope.mirror || row.local == nullptr || row.remote == nullptr) return ops;
  auto into_excluded_folder = std::find_if(ops.begin(), ops.end(), [&](const Op& op) {
    const auto* m = op.get_if<Op::MoveLocal>();
    return m != nullptr && m->parent_id && scope.local_of(*m->parent_id) == nullptr && scope.outside(*m->parent_id);
  });
  if (into_excluded_folder == ops.end()) return ops;
  if (row.has(kLocalDirty)) {
    if (row.local->is_folder()) return into_excluded(std::move(ops));
    return {Op::ConflictCopy{*row.remote, *row.local, conflict_name(row.local->name, scope.ctx)}};
  }
  return {Op::Evict{row.id}};
}

// Mirror mode: new content is never fetched into an excluded folder. A copy
// kept there because it moved on disk finishes its move and is evicted on a
// later plan instead.
std::vector<Op> no_download_outside(const PlanScope& scope, const Row& row, std::vector<Op> ops) {
  if (scope.mirror && scope.outside(row.id)) std::erase_if(ops, [](const Op& op) { return op.is<Op::Download>(); });
  return ops;
}

// A move on disk into a folder that cannot be on disk is held back like a
// move to an unsafe name: without it the node is not confirmed either, or
// the next plan would move it back on the service.
std::vector<Op> no_move_off_disk(const PlanScope& scope, std::vector<Op> ops) {
  const bool held = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
    const auto* m = op.get_if<Op::MoveLocal>();
    return m != nullptr && scope.holds(m->parent_id, kOffDisk);
  });
  if (held) std::erase_if(ops, [](const Op& op) { return op.is<Op::MoveLocal>() || op.is<Op::MarkSynced>(); });
  return ops;
}

}  // namespace

std::vector<Op> into_excluded(std::vector<Op> ops) {
  std::erase_if(ops, [](const Op& op) { return op.is<Op::MoveLocal>(); });
  return ops;
}

std::vector<Op> plan_tree(const PlanContext& ctx, const NodeMap& remote, const NodeMap& local,
                          const NodeMap& synced, const NodeId& root, const std::set<NodeId>* selection,
                          bool mirror, std::vector<LeftOffDisk>* left_off) {
  const PlanScope scope = make_scope(ctx, remote, local, synced, root, selection, mirror);
  if (left_off != nullptr) {
    left_off->clear();
    for (const auto& row : scope.rows) {
      if (row.has(kUnsafeName)) left_off->push_back({row.id, std::nullopt});
      if (row.has(kCaseTwin)) left_off->push_back({row.id, *scope.case_twin(*row.remote)});
    }
  }

  // Per node, in id order. Each node's operations are kept apart until the
  // end so that the result is allocated once at its exact size.
  struct NodeOps {
    std::vector<Op> ops;
    bool evicted;  // evictions skip the clash check
  };
  std::vector<NodeOps> planned;
  ClashCheck clashes(scope);
  std::size_t total = 0;
  for (const auto& row : scope.rows) {
    if (row.has(kEvict)) {
      // Leaving the disk with its parent already.
      if (row.local != nullptr && scope.holds(row.local->parent_id, kEvict)) continue;
      planned.push_back({{Op::Evict{row.id}}, true});
      ++total;
      continue;
    }
    auto ops =
        no_move_off_disk(scope, no_download_outside(scope, row, mirror_check(scope, row, node_ops(scope, row))));
    if (ops.empty()) continue;
    for (const auto& op : ops) clashes.learn(op);
    total += ops.size();
    planned.push_back({std::move(ops), false});
  }

  std::vector<Op> out;
  out.reserve(total);
  for (auto& node : planned) {
    for (auto& op : node.ops) {
      if (!node.evicted) clashes.check(op);
      out.push_back(std::move(op));
    }
    node.ops = {};
  }
  return out;
}

}  // namespace drive::planner
