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
  return rekey(view, op.local, op.remote.id, path).upsert(Tree::Synced, op.remote);
}

}  // namespace drive
