// One claimed batch: each operation held back (quota, read-only drive) or
// carried out with the executor, and its result recorded with one engine
// step; the wake messages that came meanwhile handled between operations.
#include <string>
#include <utility>
#include <variant>

#include "drive/executor/executor.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/loop_tables.h"
#include "drive/runner/runner.h"

namespace drive {

namespace {

bool is_delete(OpKind k) { return k == OpKind::DeleteRemote || k == OpKind::DeleteLocal; }
bool is_conflict(OpKind k) { return k == OpKind::ConflictCopy || k == OpKind::ConflictRename; }


// The path a failure of `op` is reported under: its place on disk, else
// its place on the service (an item whose folder cannot be made on disk has
// its own), else the drive.
std::string failure_key(const View& view, const PendingOp& op, const NamespaceId& ns) {
  std::optional<std::string> path = view.local_path(op.payload.node_id());
  if (!path && op.payload.kind() == OpKind::CreateLocal) {
    const auto& created = std::get<op::CreateLocal>(op.payload.value).node;
    path = view.child_path(created.parent_id, created.name);
  }
  if (!path) path = View::path_in(view.root, view.remote.nodes(), op.payload.node_id());
  return path ? *path : ns.to_string();
}

}  // namespace

Status Runner::run_batch(std::vector<PendingOp>& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (stopping() || st_.paused) return release_rest(batch, i);
    Result<bool> ran = run_op(batch[i]);
    if (!ran) {
      // An engine step failed: the rest goes back, the cycle ends.
      (void)release_rest(batch, i + 1);
      return ran.take_error();
    }
    if (*ran) drain_between_ops();
  }
  return {};
}

Result<bool> Runner::run_op(const PendingOp& op) {
  const NamespaceId& ns = config_.identity.namespace_id;
  const std::int64_t t = now();
  DRIVE_ASSIGN(const bool held, hold_back(op, t));
  if (held) return false;

  const View& view = eng().view();
  const std::string key = failure_key(view, op, ns);
  std::optional<std::string> overlay_path;
  if (config_.overlays) overlay_path = overlay::op_path(overlay::view_ref(view), op.payload);

  Executor<HttpRemote> executor(remote_, disk_, ns, LocalSteps::kWorkers, config_.budget, config_.controls);
  executor.defer_folder_flushes(&flushes_);
  Attempt<Outcome> result = executor.run(view, op);
  if (config_.controls) config_.controls->finish(op.payload.node_id());
  if (result.ok()) {
    DRIVE_TRY(record_done(op, std::move(result).value(), key, overlay_path));
  } else {
    DRIVE_TRY(record_stop(op, result.take_stop(), key, t));
  }
  return true;
}

Result<bool> Runner::hold_back(const PendingOp& op, std::int64_t t) {
  const OpKind kind = op.payload.kind();
  if (st_.held_reason && runner::content_upload(op.payload)) {
    DRIVE_TRY(eng().release(op.id, st_.held_until, "uploads paused"));
    return true;
  }
  if (config_.mode == RunnerMode::Shared && writes_to_service(kind)) st_.read_only_until = t + runner::kReadOnlyMs;
  if (st_.read_only_until && writes_to_service(kind)) {
    DRIVE_TRY(eng().release(op.id, *st_.read_only_until, "read only"));
    return true;
  }
  return false;
}

Status Runner::record_done(const PendingOp& op, Outcome outcome, const std::string& key,
                           const std::optional<std::string>& overlay_path) {
  const OpKind kind = op.payload.kind();
  const NodeId node = op.payload.node_id();
  DRIVE_TRY(eng().complete(op.id, outcome));
  forget_deferral(op.dedupe_key());
  st_.file_errors.remove(key);
  if (overlay_path && config_.overlays) {
    std::optional<PathState> forced;
    if (st_.conflicted.count(node)) forced = PathState::Conflict;
    config_.overlays->settle(config_.identity.namespace_id, *overlay_path, forced,
                             IndexDelta{outcome.entries, outcome.removed});
  }
  if (is_delete(kind)) {
    st_.held_reason.reset();
    st_.held_until = 0;
  }
  if (is_conflict(kind)) {
    ++st_.conflict_count;
    st_.refresh_conflicts = true;
  }
  return {};
}

Status Runner::record_stop(const PendingOp& op, Stop stop, const std::string& key, std::int64_t t) {
  if (auto* defer = stop.get_if<StopDefer>()) {
    if (defer->changed) st_.rescan = true;
    return eng().release(op.id, t + note_deferral(op, *defer, key), defer->message);
  }
  forget_deferral(op.dedupe_key());
  if (auto* reject = stop.get_if<Stop::Reject>()) return eng().reject(op.id, std::move(reject->outcome), reject->reason, t);
  const Error& error = stop.get_if<Stop::Error>()->error;
  const runner::OpFailureStep step = runner::on_op_error(error, op.payload, t);
  if (step.read_only_until) st_.read_only_until = step.read_only_until;
  if (step.held_reason) {
    st_.held_reason = step.held_reason;
    st_.held_until = *step.held_until;
  }
  if (step.file_error) file_error(key, *step.file_error);
  if (step.disposition == runner::Disposition::Release) {
    DRIVE_TRY(eng().release(op.id, step.due_ms, step.last_error));
  } else {
    DRIVE_TRY(eng().fail(op.id, step.last_error, t));
  }
  // A failure that ends the batch ends the cycle with it.
  if (step.ends_batch) return error;
  return {};
}

Status Runner::release_rest(std::vector<PendingOp>& batch, std::size_t from) {
  for (std::size_t i = from; i < batch.size(); ++i) DRIVE_TRY(eng().release(batch[i].id, now(), "interrupted"));
  return {};
}

void Runner::drain_between_ops() {
  for (Receive got = wakes_.try_recv(); got.got(); got = wakes_.try_recv()) {
    if (got.wake == Wake::Local) st_.rescan = true;
    // Announced after this cycle's pull: the loop pulls again once the
    // cycle is over, or the change would wait for some later wake.
    else if (got.wake == Wake::Remote) st_.pull_again = true;
    else (void)handle(got.wake);
  }
}

}  // namespace drive
