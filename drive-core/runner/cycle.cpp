// One pass of a drive's sync: pull, scan, claim passes with the operation
// loop and its error table, budget, open conflicts and the closing status.
#include "drive/runner/runner.h"
// After the runner headers: the executor's Stop would otherwise shadow the
// wake message of that name.
#include "drive/executor/executor.h"

#include <algorithm>
#include <set>

#include "drive/planner/selection.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/status_rules.h"
#include "drive/runner/context.h"
#include "drive/runner/eviction.h"
#include "drive/executor/order.h"
#include "drive/selective/exclusions.h"
#include "drive/runner/loop_tables.h"

namespace drive {

namespace {
constexpr std::uint32_t kBatch = 256;
constexpr int kPasses = 64;
constexpr Duration kSharedPullPeriod = std::chrono::seconds(300);
constexpr Duration kConflictsPeriod = std::chrono::seconds(300);

bool is_delete(OpKind k) { return k == OpKind::DeleteRemote || k == OpKind::DeleteLocal; }
bool is_conflict(OpKind k) { return k == OpKind::ConflictCopy || k == OpKind::ConflictRename; }
}  // namespace

Result<std::optional<std::int64_t>> Runner::cycle() {
  DRIVE_TRY(ensure_loaded());
  eng().set_context(runner::context_at(config_.label, now()));
  if (config_.mode != RunnerMode::Mirror) DRIVE_TRY(apply_intents());

  std::uint64_t changes = 0;
  std::uint64_t removals = 0;
  std::optional<Error> pull_error;
  if (config_.mode == RunnerMode::Shared) {
    const bool due = st_.refresh_shared || !st_.last_shared_pull ||
                     clock_->now() - *st_.last_shared_pull >= kSharedPullPeriod;
    if (due) {
      if (auto pulled = eng().pull_shared(); !pulled) {
        pull_error = pulled.take_error();
      } else {
        st_.last_shared_pull = clock_->now();
        st_.refresh_shared = false;
      }
    }
  } else if (auto pulled = eng().pull(); !pulled) {
    pull_error = pulled.take_error();
  } else {
    changes = pulled->changes;
    removals = pulled->removals;
  }

  if (pull_error) {
    if (config_.mode != RunnerMode::Mirror && runner::transient(*pull_error)) {
      if (st_.rescan) DRIVE_TRY(scan());
      DRIVE_TRY(eng().reconcile(now()));
    }
    return *pull_error;
  }

  if (eng().view().cursor > 0) cursor_->store(eng().view().cursor);
  if (st_.was_offline) {
    st_.was_offline = false;
    DRIVE_TRY(eng().retry_now(now()));
  }
  if (removals != 0 || st_.held_until <= now()) {
    st_.held_reason.reset();
    st_.held_until = 0;
  }
  if (st_.read_only_until && *st_.read_only_until <= now()) st_.read_only_until.reset();

  if (!st_.last_scan || clock_->now() - *st_.last_scan >= runner::kScanPeriod || st_.rescan) DRIVE_TRY(scan());

  for (int pass = 0; pass < kPasses; ++pass) {
    if (stopping() || st_.paused) break;
    if (st_.rescan) DRIVE_TRY(scan());
    DRIVE_TRY(eng().reconcile(now()));
    DRIVE_ASSIGN(std::vector<PendingOp> batch, eng().claim_due(now(), kBatch));
    if (batch.empty()) {
      DRIVE_ASSIGN(bool more, evict_cache());
      if (more) continue;
      break;
    }
    executor::order(eng().view(), std::span<PendingOp>(batch));
    DRIVE_TRY(count());
    if (status_.pending != 0) {
      publish(SyncState::Syncing, runner::batch_reason(st_.held_reason, st_.read_only_until.has_value()),
              std::nullopt);
    }
    DRIVE_TRY(run_batch(batch));
    sync_budget();
  }

  sync_budget();
  refresh_conflicts(changes != 0);
  note_unsafe_names();
  DRIVE_TRY(finish_cycle());
  return eng().next_attempt_at();
}

Status Runner::finish_cycle() {
  DRIVE_TRY(count());
  const View& view = eng().view();
  const auto summary = runner::exclusion_summary(view.root, selective::excluded_roots(view.pins), status_.pending,
                                                 view.local.nodes());
  status_.excluded = summary.excluded;
  status_.removing = summary.removing;
  status_.cleared = summary.cleared;
  runner::QueueCounts counts{status_.uploads, status_.downloads, status_.pending, status_.blocked};
  const auto choice =
      runner::cycle_end_state(st_.held_reason, counts, st_.file_errors.size(), view.unsafe_names.size());
  if (choice.full_sync) {
    const std::int64_t t = now();
    DRIVE_TRY(eng().store().full_sync(t));
    status_.last_synced_at = t;
  }
  publish(choice.state, choice.reason, std::nullopt);
  return {};
}

Status Runner::release_rest(std::vector<PendingOp>& batch, std::size_t from) {
  for (std::size_t i = from; i < batch.size(); ++i) DRIVE_TRY(eng().release(batch[i].id, now(), "interrupted"));
  return {};
}

void Runner::drain_between_ops() {
  for (Receive got = wakes_.try_recv(); got.got(); got = wakes_.try_recv()) {
    if (got.wake == Wake::Local) st_.rescan = true;
    else if (got.wake != Wake::Remote) (void)handle(got.wake);
  }
}

Status Runner::run_batch(std::vector<PendingOp>& batch) {
  const NamespaceId& ns = config_.identity.namespace_id;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (stopping() || st_.paused) return release_rest(batch, i);
    const PendingOp& op = batch[i];
    const OpKind kind = op.payload.kind();
    const NodeId node = op.payload.node_id();
    const std::int64_t t = now();
    // An engine step failed: the rest goes back, the cycle ends.
    auto abort = [&](Error e) -> Status {
      (void)release_rest(batch, i + 1);
      return e;
    };

    if (st_.held_reason && runner::content_upload(op.payload)) {
      if (auto s = eng().release(op.id, st_.held_until, "uploads paused"); !s) return abort(s.take_error());
      continue;
    }
    if (config_.mode == RunnerMode::Shared && writes_to_service(kind)) st_.read_only_until = t + runner::kReadOnlyMs;
    if (st_.read_only_until && writes_to_service(kind)) {
      if (auto s = eng().release(op.id, *st_.read_only_until, "read only"); !s) return abort(s.take_error());
      continue;
    }

    const View& view = eng().view();
    std::optional<std::string> path = view.local_path(node);
    if (!path && kind == OpKind::CreateLocal) {
      const auto& created = std::get<op::CreateLocal>(op.payload.value).node;
      path = view.child_path(created.parent_id, created.name);
    }
    const std::string key = path ? *path : ns.to_string();
    std::optional<std::string> overlay_path;
    if (config_.overlays) overlay_path = overlay::op_path(overlay::view_ref(view), op.payload);

    Executor<ApiRemote> executor(remote_, disk_, ns, LocalSteps::kWorkers, config_.budget, config_.controls);
    Attempt<Outcome> result = executor.run(view, op);
    if (config_.controls) config_.controls->finish(node);

    if (result.ok()) {
      Outcome outcome = std::move(result).value();
      if (auto s = eng().complete(op.id, outcome); !s) return abort(s.take_error());
      st_.file_errors.remove(key);
      if (overlay_path && config_.overlays) {
        std::optional<PathState> forced;
        if (st_.conflicted.count(node)) forced = PathState::Conflict;
        config_.overlays->settle(ns, *overlay_path, forced, IndexDelta{outcome.entries, outcome.removed});
      }
      if (is_delete(kind)) {
        st_.held_reason.reset();
        st_.held_until = 0;
      }
      if (is_conflict(kind)) {
        ++st_.conflict_count;
        st_.refresh_conflicts = true;
      }
    } else {
      Stop stop = result.take_stop();
      Status recorded;
      if (auto* defer = stop.get_if<StopDefer>()) {
        if (defer->changed) st_.rescan = true;
        recorded = eng().release(op.id, t + static_cast<std::int64_t>(defer->delay_ms), defer->message);
      } else if (auto* reject = stop.get_if<Stop::Reject>()) {
        recorded = eng().reject(op.id, std::move(reject->outcome), "rejected", t);
      } else {
        const Error& error = stop.get_if<Stop::Error>()->error;
        const runner::OpFailureStep step = runner::on_op_error(error, op.payload, t);
        if (step.read_only_until) st_.read_only_until = step.read_only_until;
        if (step.held_reason) {
          st_.held_reason = step.held_reason;
          st_.held_until = *step.held_until;
        }
        if (step.file_error) file_error(key, *step.file_error);
        if (step.disposition == runner::Disposition::Release) {
          recorded = eng().release(op.id, step.due_ms, step.last_error);
        } else if (auto failed = eng().fail(op.id, step.last_error, t); !failed) {
          recorded = failed.take_error();
        }
        if (recorded.ok() && step.ends_batch) return abort(error);
      }
      if (!recorded) return abort(recorded.take_error());
    }
    drain_between_ops();
  }
  return {};
}

void Runner::sync_budget() {
  if (!config_.budget || !engine_) return;
  std::uint64_t used = 0;
  for (const auto& [path, entry] : engine_->view().index) {
    if (entry.kind == NodeKind::File && entry.size > 0) used += static_cast<std::uint64_t>(entry.size);
  }
  config_.budget->set_used(config_.identity.namespace_id, used);
}

Result<bool> Runner::evict_cache() {
  if (!config_.budget) return false;
  const NamespaceId& ns = config_.identity.namespace_id;
  sync_budget();
  const std::uint64_t wanted = config_.budget->take_wanted(ns);
  const std::uint64_t limit = config_.budget->limit();
  const std::uint64_t used = config_.budget->used();
  if (limit != 0 && budget::add_sat(used, wanted) > limit) {
    const std::uint64_t over = budget::add_sat(used, wanted) - limit;
    DRIVE_TRY(eng().refresh_pins());
    const View& view = eng().view();
    std::vector<NodeId> pinned;
    for (const auto& [id, pin] : view.pins) {
      if (pin.kind == PinKind::Pinned) pinned.push_back(id);
    }
    const std::set<NodeId> keep =
        planner::selection(view.root, view.remote.nodes(), view.local.nodes(), pinned, {});
    std::vector<runner::EvictCandidate> candidates;
    for (const auto& [id, pin] : view.pins) {
      if (keep.count(id)) continue;
      if (auto c = runner::eviction_candidate(pin, view.entry_of(id), view.synced.find(id))) candidates.push_back(*c);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<NodeId> taken;
    std::uint64_t bytes = 0;
    for (const auto& c : candidates) {
      if (bytes >= over) break;
      taken.push_back(c.node);
      bytes += static_cast<std::uint64_t>(c.size);
    }
    if (taken.empty()) return false;
    DRIVE_TRY(eng().commit_local(Outcome{}, [&taken](Staged& s) {
      for (const auto& id : taken) s.drop_pin(id);
    }));
    DRIVE_TRY(eng().retry_now(now()));
    return true;
  }
  if (wanted != 0) {
    DRIVE_TRY(eng().retry_now(now()));
    return true;
  }
  return false;
}

void Runner::refresh_conflicts(bool pulled_changes) {
  if (!config_.overlays || config_.mode != RunnerMode::Mirror) return;
  const bool due = !st_.last_conflicts || clock_->now() - *st_.last_conflicts >= kConflictsPeriod || pulled_changes ||
                   st_.refresh_conflicts;
  if (!due) return;
  auto open = remote_.open_conflicts(config_.identity.namespace_id);
  if (!open) return;
  st_.conflicted.clear();
  for (const auto& c : *open) {
    st_.conflicted.insert(c.node_id);
    st_.conflicted.insert(c.copy_id);
  }
  st_.last_conflicts = clock_->now();
  st_.refresh_conflicts = false;
}

Status Runner::scan() {
  const Index previous = eng().view().index;
  DRIVE_ASSIGN(LocalScan scanned, disk_.scan_at(eng().view().root, previous, now() * 1'000'000));
  DRIVE_TRY(eng().replace_local(std::move(scanned.nodes), scanned.index));
  const std::set<std::string> unreadable(scanned.unreadable.begin(), scanned.unreadable.end());
  std::vector<std::string> healed;
  for (const auto& [path, error] : st_.file_errors.map()) {
    if (error.message == "unreadable" && !unreadable.count(path)) healed.push_back(path);
  }
  for (const auto& path : healed) {
    st_.file_errors.remove(path);
    if (config_.overlays) config_.overlays->settle(config_.identity.namespace_id, path, std::nullopt, IndexDelta{});
  }
  for (const auto& path : scanned.unreadable) {
    if (!st_.file_errors.contains(path)) file_error(path, "unreadable");
  }
  st_.rescan = scanned.unsettled > 0;
  st_.last_scan = clock_->now();
  return {};
}

}  // namespace drive
