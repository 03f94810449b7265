/*
 * Books a finished operation into a write set. The facts worth recording, its size in bytes and
 * whether it uploaded a conflicted copy, are worked out from the view and the outcome first; then
 * the operation is completed and the outcome's writes are staged.
 */
#include "drive/engine/completion.h"

namespace drive::engine {

const NodeState* uploaded_file(const Op& op) {
  if (const auto* u = op.get_if<Op::Upload>()) return &u->node;
  if (const auto* c = op.get_if<Op::CreateRemote>()) return c->node.is_file() ? &c->node : nullptr;
  if (const auto* r = op.get_if<Op::RestoreRemote>()) return r->node.is_file() ? &r->node : nullptr;
  return nullptr;
}

// The size comes from the entry the outcome writes for the node, else from the entry the view
// holds, else it stays at its default.
Completion completion_of(const View& view, const PendingOp& op, const Outcome& outcome) {
  const NodeId node = op.node_id();
  const IndexEntry* known = view.entry_of(node);
  Completion out;
  const IndexEntry* written = nullptr;
  for (const auto& e : outcome.entries) {
    if (e.id == node) {
      written = &e;
      break;
    }
  }
  if (written != nullptr) {
    out.bytes = written->size;
  } else if (known != nullptr) {
    out.bytes = known->size;
  }
  // Judged from the view's entry, not the outcome's, so an outcome that clears the conflict mark
  // is still recorded as a conflict.
  out.conflict = known != nullptr && known->conflict_of.has_value() && uploaded_file(op.payload) != nullptr;
  return out;
}

Status stage_completion(Staged& staged, const View& view, const OpId& op, const Outcome& outcome) {
  const auto it = staged.ops().find(op);
  // For an operation that is not queued there is no payload to take facts from: the caller gets
  // the status of complete, and the outcome is not staged.
  if (it == staged.ops().end()) return staged.complete(op);
  const Completion facts = completion_of(view, it->second, outcome);
  staged.record_completion(op, facts.bytes, facts.conflict);
  // A failure here returns before the outcome is applied, so none of its writes are staged for an
  // operation that did not complete.
  DRIVE_TRY(staged.complete(op));
  outcome.apply(staged);
  return {};
}

}  // namespace drive::engine
