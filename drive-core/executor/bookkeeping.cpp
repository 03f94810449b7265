// Bookkeeping kinds: records only, no disk or service call.
//   Op::MarkSynced, Op::ForgetSynced: assume nothing.
//   Op::Adopt: the local item still has a path -> else changed "adopted item moved".
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {

Outcome LocalSteps::mark_synced(const op::MarkSynced& op) { return Outcome{}.upsert(Tree::Synced, op.node); }

Outcome LocalSteps::forget_synced(const op::ForgetSynced& op) { return Outcome{}.remove_node(Tree::Synced, op.id); }

Attempt<Outcome> LocalSteps::adopt(const View& view, const op::Adopt& op) const {
  auto path = view.local_path(op.local.id);
  if (!path) return executor::changed(std::string(executor::text::kAdoptedMoved));
  Outcome out;
  out.deletes.emplace_back(Tree::Local, op.local.id);
  NodeState local = op.local;
  local.id = op.remote.id;
  out.upserts.emplace_back(Tree::Local, std::move(local));
  out.upserts.emplace_back(Tree::Synced, op.remote);
  if (auto it = view.index.find(*path); it != view.index.end()) {
    IndexEntry e = it->second;
    e.id = op.remote.id;
    out.entries.push_back(std::move(e));
  }
  for (const NodeId& child : view.local.children(op.local.id)) {
    NodeState c = *view.local.find(child);
    c.parent_id = op.remote.id;
    out.upserts.emplace_back(Tree::Local, std::move(c));
  }
  return out;
}

}  // namespace drive
