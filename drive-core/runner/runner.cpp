// The runner's construction, main loop, waits and message handling.
#include "drive/runner/runner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "drive/executor/local_steps.h"
#include "drive/runner/debounce.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/context.h"
#include "drive/runner/error_class.h"
#include "drive/runner/loop_tables.h"
#include "drive/runner/poll.h"
#include "drive/runner/poll_hub.h"
#include "drive/runner/removal_check.h"
#include "give_back.h"

namespace drive {

Runner::Runner(RunnerConfig config, Store store, HttpRemote remote, WakeReceiver wakes, ChangeCursor cursor, bool paused,
               StatusSink sink, StopFlag stop, std::shared_ptr<Clock> clock)
    : config_(std::move(config)),
      remote_(remote),
      disk_(config_.folder),
      status_(initial_status(config_)),
      wakes_(std::move(wakes)),
      cursor_(std::move(cursor)),
      sink_(std::move(sink)),
      stop_(std::move(stop)),
      clock_(std::move(clock)),
      st_(RunnerState::initial(paused)),
      claim_batch_(runner::kClaimBatch),
      claim_passes_(runner::kClaimPasses) {
  engine_.emplace(std::move(store), std::move(remote), config_.identity.namespace_id,
                  runner::context_at(config_.label, clock_->wall_ms()), config_.mode != RunnerMode::Mirror);
  engine_->before_commit([this] { return flushes_.flush(); });
}

DriveEngine& Runner::eng() {
  if (!engine_) std::abort();  // the engine is open while running
  return *engine_;
}

Status Runner::ensure_loaded() {
  if (loaded_) return {};
  if (!recovered_) {
    DRIVE_TRY(eng().recover());
    recovered_ = true;
  }
  DRIVE_TRY(eng().load());
  loaded_ = true;
  st_.plan_holds = false;
  if (eng().view().cursor > 0) cursor_->store(eng().view().cursor);
  return {};
}

Exit Runner::run() {
  if (config_.overlays) config_.overlays->attach(config_.identity.namespace_id, config_.folder);
  if (auto st = ensure_loaded(); !st) publish(SyncState::Error, std::nullopt, st.error().to_string());
  if (st_.paused) publish(SyncState::Paused, SyncReason::User, std::nullopt);
  else publish(SyncState::Starting, std::nullopt, std::nullopt);

  Exit exit = Exit::Stopped;
  bool paused_published = st_.paused;
  for (;;) {
    if (stopping()) break;
    if (st_.paused) {
      if (!paused_published) publish(SyncState::Paused, SyncReason::User, std::nullopt);
      paused_published = true;
      Receive got = wakes_.recv();
      if (got.status == Received::Disconnected) break;
      // A change on the service means nothing while paused.
      if (got.wake == Wake::Remote) continue;
      bool go_on = handle(got.wake);
      for (Receive more = wakes_.try_recv(); go_on && more.got(); more = wakes_.try_recv()) go_on = handle(more.wake);
      if (!go_on) break;
      paused_published = false;
      continue;
    }
    paused_published = false;
    auto due = cycle();
    // What the cycle built and dropped (a first sync's snapshots, plans and
    // queue, a pull's pages) is not kept until the next one.
    runner::give_back_memory();
    if (due.ok()) {
      if (st_.paused) continue;
      st_.backoff = runner::kFirstBackoff;
      if (st_.pull_again) continue;
      std::optional<Duration> until_scan;
      if (st_.last_scan) until_scan = runner::next_periodic_scan(*st_.last_scan) - clock_->now();
      if (!wait(runner::idle_wait(now(), *due, until_scan, st_.rescan))) break;
      continue;
    }
    if (!on_failure(due.error(), exit)) break;
  }
  if (config_.overlays) config_.overlays->detach(config_.identity.namespace_id);
  return exit;
}

void Runner::read_afresh() {
  st_.ops_run = 0;
  // The pins read now are what the next plan is checked against.
  st_.plan_holds = false;
  // A View that grew one operation at a time lies scattered among what those
  // operations freed; read in once the rest is given back, it lies together.
  eng().drop_view();
  runner::give_back_memory();
  if (!eng().load()) loaded_ = false;  // the next cycle reads it first
}

bool Runner::on_failure(const Error& error, Exit& exit) {
  // What failed may have left the queue as no plan has it.
  st_.plan_holds = false;
  ErrorClass cls = runner::classify(error);
  // A 404 destroys nothing until the service's listing says the drive is
  // gone; until then it is a failure like any other, tried again later.
  if (cls.is<ErrorClass::Removed>() &&
      !runner::listing_confirms_removal(remote_.list_namespaces(), config_.identity.namespace_id))
    cls = ErrorClass{ErrorClass::Failed{error.to_string()}};
  runner::FailureStep step = runner::on_cycle_failure(cls, st_.backoff);
  // A held scan shows the hold's own text.
  if (st_.folder_hold.holds() && error.text() == *st_.folder_hold.text) step.message = st_.folder_hold.text;
  if (step.was_offline) st_.was_offline = true;
  if (step.remove_drive) remove_drive();
  publish(step.state, step.reason, step.message);
  st_.backoff = step.backoff;
  if (step.exit) {
    exit = *step.exit;
    return false;
  }
  if (!wait(*step.wait)) {
    exit = Exit::Stopped;
    return false;
  }
  return true;
}

void Runner::remove_drive() {
  if (config_.mode != RunnerMode::Mirror && engine_) {
    // Only what is exactly as last synced goes; local work stays on disk.
    const View& view = engine_->view();
    LocalSteps steps(disk_, config_.identity.namespace_id);
    for (auto it = view.index.rbegin(); it != view.index.rend(); ++it) {
      const IndexEntry& entry = it->second;
      if (entry.kind == NodeKind::File) {
        auto safe = steps.safe_to_delete(view, entry.path);
        if (safe.ok() && *safe) (void)disk_.remove(entry.path, NodeKind::File);
      } else {
        (void)disk_.remove_empty_dir(entry.path);
      }
    }
    (void)disk_.remove_empty_dir("");
  }
  engine_.reset();
  (void)Store::destroy(config_.store_path);
  st_.file_errors.clear();
  status_.uploads = 0;
  status_.downloads = 0;
  status_.pending = 0;
}

bool Runner::wait(Duration timeout) {
  // A stop taken between operations (drain_between_ops) left no wake behind.
  if (stopping()) return false;
  Receive got = wakes_.recv_for(timeout);
  if (got.status == Received::Disconnected) return false;
  if (got.got()) {
    const bool first = handle(got.wake);
    if (!first) return false;
    for (Receive more = wakes_.try_recv(); more.got(); more = wakes_.try_recv()) {
      if (!handle(more.wake)) return false;
    }
  }
  return !stopping();
}

bool Runner::handle(Wake wake) {
  const std::int64_t t = now();
  // Only a remote change needs no new plan of its own: the pull tells.
  if (wake != Wake::Remote) st_.plan_holds = false;
  switch (wake) {
    case Wake::Remote:
      return true;
    case Wake::Local: {
      st_.rescan = true;
      const runner::Debounced d = runner::debounce_local(wakes_);
      if (d.end == runner::DebounceEnd::Disconnected) return false;
      if (d.end == runner::DebounceEnd::Interrupted) return handle(d.wake);
      return true;
    }
    case Wake::Confirm:
      st_.folder_hold.confirm();
      st_.deletion_hold.confirm();
      return handle(Wake::Retry);
    case Wake::Retry:
      st_.held_reason.reset();
      st_.held_until = 0;
      st_.read_only_until.reset();
      st_.rescan = true;
      st_.refresh_shared = true;
      st_.refresh_conflicts = true;
      rebuild_overlay();
      if (engine_ && loaded_) (void)engine_->retry_now(t);
      return true;
    case Wake::Pause:
      st_.paused = true;
      return true;
    case Wake::Resume:
      st_.paused = false;
      st_.held_reason.reset();
      st_.held_until = 0;
      st_.read_only_until.reset();
      if (engine_ && loaded_) (void)engine_->retry_now(t);
      return true;
    case Wake::Shutdown:
      st_.stop_asked = true;
      return false;
  }
  return true;
}

Result<RunnerHandle> runner::spawn(RunnerConfig config, Store store, HttpRemote remote, StatusSink sink, bool paused,
                                   std::shared_ptr<Clock> clock) {
  runner::share_one_heap();
  const NamespaceId ns = config.identity.namespace_id;
  const bool poll = config.mode != RunnerMode::Shared;
  std::shared_ptr<runner::PollHub> hub = std::move(config.poll_hub);
  auto store_box = std::make_shared<std::optional<Store>>(std::move(store));
  auto config_box = std::make_shared<RunnerConfig>(std::move(config));
  // Fired when the runner ends, so that a held long poll ends with it.
  auto ended = std::make_shared<Cancel>();
  auto poll_body = [remote, ns, poll, clock, ended, hub](WakeSender tx, StopFlag stop, ChangeCursor cursor) {
    if (!poll) return;
    if (hub) {
      hub->add(remote, ns, std::move(tx), std::move(stop), std::move(cursor), ended);
      return;
    }
    runner::ChangeWaiter waiter = [&remote, &ns, &ended](std::int64_t c) {
      return remote.wait_for_changes(ns, c, runner::kPollSeconds, ended);
    };
    runner::poll_loop(waiter, tx, stop, cursor, *clock);
  };
  // The runner holds the shared poller for as long as it runs.
  auto run_body = [store_box, config_box, remote, sink = std::move(sink), paused, clock, ended, hub](
                      WakeReceiver rx, StopFlag stop, ChangeCursor cursor) mutable -> Exit {
    const StopFlag flag = stop;
    Runner runner(std::move(*config_box), std::move(**store_box), remote, std::move(rx), std::move(cursor), paused,
                  std::move(sink), std::move(stop), clock);
    store_box->reset();
    const Exit exit = runner.run();
    // Whatever ended the runner ends its poll thread now, not when the
    // service next answers.
    flag->store(true);
    ended->fire();
    return exit;
  };
  return runner::spawn_threads(ns, clock, std::move(poll_body), std::move(run_body));
}

}  // namespace drive
