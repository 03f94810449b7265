#include "drive/engine/completion.h"

namespace drive::engine {

namespace {
bool uploads_file(const Op& op) {
  if (op.is<Op::Upload>()) return true;
  if (const auto* c = op.get_if<Op::CreateRemote>()) return c->node.is_file();
  if (const auto* r = op.get_if<Op::RestoreRemote>()) return r->node.is_file();
  return false;
}
}  // namespace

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
  out.conflict = known != nullptr && known->conflict_of.has_value() && uploads_file(op.payload);
  return out;
}

}  // namespace drive::engine
