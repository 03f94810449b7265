#include "drive/planner/node_plan.h"

#include "drive/core/item_name.h"
#include "drive/planner/names.h"

namespace drive::planner {

bool same_content(const NodeState& a, const NodeState& b) {
  return a.kind == b.kind && a.content_hash == b.content_hash;
}

Op conflict(const PlanContext& ctx, const NodeState& local, const NodeState& remote) {
  return Op::ConflictCopy{remote, local, conflict_name(local.name, ctx)};
}

namespace {

std::vector<Op> plan_unsynced(const PlanContext& ctx, const NodeState* l, const NodeState* r) {
  if (!l && !r) return {};
  if (!l) {
    // Only on the service.
    if (!valid_name(r->name)) return {};
    return {Op::CreateLocal{*r}};
  }
  if (!r) return {Op::CreateRemote{*l}};
  // On both sides, never synced: two folders, or two equal files, are one item.
  if ((l->is_folder() && r->is_folder()) || same_content(*l, *r)) {
    std::vector<Op> ops;
    if (!same_place(*l, *r)) {
      if (!valid_name(r->name)) return {};
      ops.emplace_back(Op::MoveLocal{r->id, r->parent_id, r->name});
    }
    ops.emplace_back(Op::MarkSynced{*r});
    return ops;
  }
  return {conflict(ctx, *l, *r)};
}

// S and at most one other side. A deletion wins over a move on the other side
// and loses against a content change.
std::vector<Op> plan_one_side(const NodeState& s, const NodeState* l, const NodeState* r) {
  if (!l && !r) return {Op::ForgetSynced{s.id}};
  if (l) {
    // Deleted on the service.
    if (same_content(*l, s)) return {Op::DeleteLocal{l->id}};
    return {Op::RestoreRemote{*l}};
  }
  // Deleted on disk.
  if (same_content(*r, s)) return {Op::DeleteRemote{r->id, r->version}};
  if (!valid_name(r->name)) return {};
  return {Op::CreateLocal{*r}};
}

// S, L and R: a place step, a content step, and a confirmation when neither
// produced anything.
std::vector<Op> plan_three(const PlanContext& ctx, const NodeState& s, const NodeState& l, const NodeState& r) {
  std::vector<Op> ops;
  // A remote move to a name that cannot exist on disk is held back; the node
  // must then not be confirmed either, or the next plan would move it back.
  bool held = false;

  const bool local_moved = !same_place(l, s);
  const bool remote_moved = !same_place(r, s);
  if (local_moved && !remote_moved) {
    ops.emplace_back(Op::MoveRemote{l.id, l.parent_id, l.name, r.version});
  } else if (remote_moved && !(local_moved && same_place(l, r))) {
    // Moved on the service only, or both moved to different places: the
    // service's move wins.
    if (valid_name(r.name)) {
      ops.emplace_back(Op::MoveLocal{r.id, r.parent_id, r.name});
    } else {
      held = true;
    }
  }

  const bool local_changed = !same_content(l, s);
  const bool remote_changed = !same_content(r, s);
  if (local_changed && !remote_changed) {
    ops.emplace_back(Op::Upload{l, s.revision_id});
  } else if (remote_changed && !local_changed) {
    ops.emplace_back(Op::Download{r});
  } else if (local_changed && remote_changed && !same_content(l, r)) {
    ops.emplace_back(conflict(ctx, l, r));
  }

  if (ops.empty() && !held && !(r == s)) ops.emplace_back(Op::MarkSynced{r});
  return ops;
}

}  // namespace

std::vector<Op> plan(const PlanContext& ctx, const NodeState* synced, const NodeState* local,
                     const NodeState* remote) {
  if (synced == nullptr) return plan_unsynced(ctx, local, remote);
  if (local == nullptr || remote == nullptr) return plan_one_side(*synced, local, remote);
  return plan_three(ctx, *synced, *local, *remote);
}

std::vector<Op> plan(const PlanContext& ctx, const std::optional<NodeState>& synced,
                     const std::optional<NodeState>& local, const std::optional<NodeState>& remote) {
  auto ptr = [](const std::optional<NodeState>& o) { return o ? &*o : nullptr; };
  return plan(ctx, ptr(synced), ptr(local), ptr(remote));
}

}  // namespace drive::planner
