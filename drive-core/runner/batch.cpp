// One claimed batch: each operation held back (quota, read-only drive) or
// carried out with the executor, and its result recorded with one engine
// step; the wake messages that came meanwhile handled between operations.
//
// File transfers (uploads and downloads of whole files) run several at once
// (run_together) once an operation of the batch went through alone. Before
// each one starts, the wake messages are taken and a stop, a pause and the
// holds are checked again, so a pause or a 507 read from an earlier result
// starts nothing more. A failed result starts nothing more until every
// running one has finished and all are recorded; the next operation then
// runs alone again. The jobs read the View, so results are recorded (and
// engine steps run) only while nothing runs. Before the batch runs, its
// consecutive file placements are spread over their folders
// (folder_spread.h), so that those running together make their files in
// different folders and each folder's files keep their order.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "drive/executor/executor.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/loop_tables.h"
#include "drive/runner/runner.h"
#include "drive/runner/watch_link.h"
#include "folder_spread.h"
#include "op_window.h"

namespace drive {

namespace {

bool is_delete(OpKind k) { return k == OpKind::DeleteRemote || k == OpKind::DeleteLocal; }
bool is_conflict(OpKind k) { return k == OpKind::ConflictCopy || k == OpKind::ConflictRename; }

// At most this many file transfers of a batch run at once.
constexpr std::size_t kOpsAtOnce = 8;

// The file behind an operation that moves a whole file's content, which may
// run beside others; downloads only without a keep-offline budget, whose
// check and charge are two steps.
const NodeState* transferred_file(const Op& op, bool budgeted) {
  return op.visit([budgeted](const auto& o) -> const NodeState* {
    using T = std::decay_t<decltype(o)>;
    if constexpr (std::is_same_v<T, op::Upload>) return &o.node;
    else if constexpr (std::is_same_v<T, op::CreateRemote>) return o.node.is_file() ? &o.node : nullptr;
    else if constexpr (std::is_same_v<T, op::Download>) return budgeted ? nullptr : &o.node;
    else if constexpr (std::is_same_v<T, op::CreateLocal>) return !budgeted && o.node.is_file() ? &o.node : nullptr;
    else return nullptr;
  });
}

// The folder on disk a transfer that may run beside others makes its file
// in; nothing for the rest.
std::optional<NodeId> placing_folder(const View& view, const Op& op, bool budgeted) {
  const NodeState* file = transferred_file(op, budgeted);
  if (file == nullptr) return std::nullopt;
  const OpKind kind = op.kind();
  if (kind == OpKind::Download) {
    const NodeState* local = view.local.find(file->id);
    return local != nullptr ? local->parent_id : file->parent_id;
  }
  return kind == OpKind::CreateLocal ? file->parent_id : std::nullopt;
}

// What two operations running at once must not share: the item, and each
// place (folder and name) it has or gets on either side.
std::vector<std::string> claims_of(const View& view, const NodeState& node) {
  std::vector<std::string> out{node.id.to_string()};
  auto place = [&out](const NodeState& n) {
    if (n.parent_id) out.push_back(n.parent_id->to_string() + "/" + n.name);
  };
  place(node);
  if (const NodeState* remote = view.remote.find(node.id)) place(*remote);
  if (const NodeState* local = view.local.find(node.id)) place(*local);
  return out;
}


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
  // The folders its downloads were made in are held for this batch only.
  struct Close {
    OpenFolders& folders;
    ~Close() { folders.clear(); }
  } close{folders_};
  const View& view = eng().view();
  const bool budgeted = config_.budget != nullptr;
  runner::spread_by_folder(batch, [&](const PendingOp& op) { return placing_folder(view, op.payload, budgeted); });
  bool widened = false;  // the last operation that ran alone went through
  for (std::size_t i = 0; i < batch.size();) {
    if (stopping() || st_.paused) return release_rest(batch, i);
    if (widened) {
      const std::size_t from = i;
      Status st = run_together(batch, i, widened);
      if (!st) {
        (void)release_rest(batch, i);
        return st;
      }
      // A pause or stop read while starting is seen at the loop's top.
      if (i != from || stopping() || st_.paused) continue;
    }
    Result<OpRun> ran = run_op(batch[i]);
    if (!ran) {
      // An engine step failed: the rest goes back, the cycle ends.
      (void)release_rest(batch, i + 1);
      return ran.take_error();
    }
    ++i;
    if (*ran == OpRun::Held) continue;
    widened = *ran == OpRun::Done;
    drain_between_ops(nullptr);
  }
  return {};
}

Status Runner::run_together(std::vector<PendingOp>& batch, std::size_t& next, bool& widened) {
  const View& view = eng().view();
  const bool budgeted = config_.budget != nullptr;
  runner::OpWindow window(kOpsAtOnce);
  std::map<std::size_t, std::pair<OpStart, std::vector<std::string>>> started;
  std::set<std::string> claimed;
  std::vector<runner::OpWindow::Finished> finished;
  std::vector<Wake> later;  // wakes whose handling runs engine steps
  bool launching = true;
  for (;;) {
    while (launching && next < batch.size() && !window.full()) {
      drain_between_ops(window.running() != 0 ? &later : nullptr);
      if (stopping() || st_.paused) break;
      const PendingOp& op = batch[next];
      const NodeState* file = transferred_file(op.payload, budgeted);
      if (file == nullptr || hold_of(op, now())) break;
      std::vector<std::string> claims = claims_of(view, *file);
      bool free = true;
      for (const auto& c : claims) free = free && !claimed.count(c);
      if (!free) break;
      claimed.insert(claims.begin(), claims.end());
      started.emplace(next, std::make_pair(start_of(op), std::move(claims)));
      window.start(next, [this, &op] { return carry_out(op); });
      ++next;
    }
    if (window.running() == 0) break;
    runner::OpWindow::Finished done = window.take();
    if (!done.result.ok()) launching = false;
    for (const auto& c : started.at(done.slot).second) claimed.erase(c);
    finished.push_back(std::move(done));
  }
  // Nothing runs now: the results are recorded in the order they finished.
  Status first;
  for (auto& f : finished) {
    const PendingOp& op = batch[f.slot];
    Result<OpRun> ran = record(op, started.at(f.slot).first, std::move(f.result));
    if (!ran && first) first = ran.take_error();
    if (ran && *ran != OpRun::Done) widened = false;
  }
  for (Wake w : later) (void)handle(w);
  return first;
}

Result<Runner::OpRun> Runner::run_op(const PendingOp& op) {
  DRIVE_ASSIGN(const bool held, hold_back(op, now()));
  if (held) return OpRun::Held;
  const OpStart start = start_of(op);
  return record(op, start, carry_out(op));
}

Runner::OpStart Runner::start_of(const PendingOp& op) const {
  const View& view = engine_->view();
  OpStart s;
  s.t = now();
  s.key = failure_key(view, op, config_.identity.namespace_id);
  if (config_.overlays) s.overlay_path = overlay::op_path(overlay::view_ref(view), op.payload);
  return s;
}

Attempt<Outcome> Runner::carry_out(const PendingOp& op) {
  Executor<HttpRemote> executor(remote_, disk_, config_.identity.namespace_id, LocalSteps::kWorkers, config_.budget,
                                config_.controls);
  executor.defer_folder_flushes(&flushes_);
  executor.hold_folders(&folders_);
  if (config_.watch) executor.note_placements(&config_.watch->placements);
  return executor.run(engine_->view(), op);
}

Result<Runner::OpRun> Runner::record(const PendingOp& op, const OpStart& start, Attempt<Outcome> result) {
  if (config_.controls) config_.controls->finish(op.payload.node_id());
  if (result.ok()) {
    DRIVE_TRY(record_done(op, std::move(result).value(), start.key, start.overlay_path));
    return OpRun::Done;
  }
  DRIVE_TRY(record_stop(op, result.take_stop(), start.key, start.t));
  return OpRun::Stopped;
}

std::optional<Runner::Hold> Runner::hold_of(const PendingOp& op, std::int64_t t) {
  const OpKind kind = op.payload.kind();
  if (st_.held_reason && runner::content_upload(op.payload)) return Hold{st_.held_until, "uploads paused"};
  if (config_.mode == RunnerMode::Shared && writes_to_service(kind)) st_.read_only_until = t + runner::kReadOnlyMs;
  if (st_.read_only_until && writes_to_service(kind)) return Hold{*st_.read_only_until, "read only"};
  if (kind == OpKind::DeleteRemote && st_.deletion_hold.holds()) {
    return Hold{t + std::chrono::duration_cast<std::chrono::milliseconds>(runner::kHeldWait).count(),
                "waits for the user's retry"};
  }
  return std::nullopt;
}

Result<bool> Runner::hold_back(const PendingOp& op, std::int64_t t) {
  const std::optional<Hold> hold = hold_of(op, t);
  if (!hold) return false;
  DRIVE_TRY(eng().release(op.id, hold->until, hold->reason));
  return true;
}

Status Runner::record_done(const PendingOp& op, Outcome outcome, const std::string& key,
                           const std::optional<std::string>& overlay_path) {
  const OpKind kind = op.payload.kind();
  const NodeId node = op.payload.node_id();
  // A removal from disk may leave what was never synced there.
  const std::optional<std::string> removed_at =
      kind == OpKind::DeleteLocal ? eng().view().local_path(node) : std::nullopt;
  DRIVE_TRY(eng().complete(op.id, outcome));
  forget_deferral(op.dedupe_key());
  // The notice of what stays outlasts the syncing of the folder it keeps.
  if (!kept_notice(key)) st_.file_errors.remove(key);
  if (overlay_path && config_.overlays) {
    std::optional<PathState> forced;
    if (st_.conflicted.count(node)) forced = PathState::Conflict;
    config_.overlays->settle(config_.identity.namespace_id, *overlay_path, forced,
                             IndexDelta{outcome.entries, outcome.removed});
  }
  if (removed_at) note_kept(*removed_at);
  if (is_conflict(kind)) {
    ++st_.conflict_count;
    st_.refresh_conflicts = true;
  }
  if (is_delete(kind)) return lift_quota_hold();
  return {};
}

void Runner::note_kept(const std::string& path) {
  auto left = disk_.stat(path);
  if (!left.ok() || !*left) return;
  file_error(path, std::string(executor::text::kKeptOnDisk));
  // What stays is new to the scan and goes up as such.
  st_.rescan = true;
}

bool Runner::kept_notice(const std::string& path) const {
  auto held = st_.file_errors.map().find(path);
  return held != st_.file_errors.map().end() && held->second.message == executor::text::kKeptOnDisk;
}

Status Runner::lift_quota_hold() {
  if (!st_.held_reason) return {};
  st_.held_reason.reset();
  st_.held_until = 0;
  // The uploads it held back wait for it no longer.
  DRIVE_TRY(eng().retry_now(now()));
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

void Runner::drain_between_ops(std::vector<Wake>* later) {
  for (Receive got = wakes_.try_recv(); got.got(); got = wakes_.try_recv()) {
    if (got.wake == Wake::Local) st_.rescan = true;
    // Announced after this cycle's pull: the loop pulls again once the
    // cycle is over, or the change would wait for some later wake.
    else if (got.wake == Wake::Remote) st_.pull_again = true;
    // Their engine steps wait until no operation runs.
    else if (later != nullptr && (got.wake == Wake::Retry || got.wake == Wake::Confirm || got.wake == Wake::Resume)) later->push_back(got.wake);
    else (void)handle(got.wake);
  }
}

}  // namespace drive
