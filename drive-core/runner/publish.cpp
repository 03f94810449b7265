// The runner's status: publication, queue counters, per-path failures and
// the rebuilt per-path overlay states.
#include "drive/overlay/overlays.h"
#include "drive/overlay/path_states.h"
#include "drive/runner/status_rules.h"
#include "drive/runner/runner.h"
#include "drive/runner/watch_link.h"

namespace drive {

void Runner::publish(SyncState state, std::optional<SyncReason> reason, std::optional<std::string> message) {
  if (engine_) {
    if (auto stats = engine_->store().stats(now()); stats.ok()) status_.stats = std::move(*stats);
  }
  status_.state = state;
  status_.reason = reason;
  // Any message of the state itself comes first.
  if (!message && config_.watch && config_.watch->short_of_watches.load()) message = short_of_watches_message();
  status_.message = std::move(message);
  status_.conflicts = st_.conflict_count;
  status_.errors = st_.file_errors.list();
  rebuild_overlay();
  if (sink_) sink_(status_);
}

Status Runner::count() {
  // Runs once a second during a sync: counted in place, since a copy of a
  // large drive's queue would grow the cost of every file with the drive.
  const bool read_only = st_.read_only_until.has_value();
  DRIVE_ASSIGN(const runner::QueueCounts c, eng().read_queue([read_only](const std::map<OpId, PendingOp>& ops) {
    runner::QueueCounts counts;
    for (const auto& [id, op] : ops) runner::count_op(counts, op, read_only);
    return counts;
  }));
  status_.uploads = c.uploads;
  status_.downloads = c.downloads;
  status_.pending = c.pending;
  status_.blocked = c.blocked;
  return {};
}

void Runner::file_error(const std::string& path, std::string message) {
  if (config_.overlays) config_.overlays->settle(config_.identity.namespace_id, path, PathState::Error, IndexDelta{});
  st_.file_errors.record(path, std::move(message), now());
}

void Runner::clear_file_error(const std::string& path) {
  st_.file_errors.remove(path);
  if (config_.overlays) config_.overlays->settle(config_.identity.namespace_id, path, std::nullopt, IndexDelta{});
}

void Runner::rebuild_overlay() {
  if (!config_.overlays || !engine_ || !loaded_) return;
  (void)engine_->refresh_pins();
  auto ops = engine_->pending();
  if (!ops) return;
  Signals signals;
  signals.errors = st_.file_errors.paths();
  signals.conflicts = st_.conflicted;
  signals.stalled = runner::stalled(st_.paused, status_.state, status_.reason);
  signals.uploads_held = st_.held_reason.has_value();
  signals.read_only_drive = st_.read_only_until.has_value();
  config_.overlays->replace(config_.identity.namespace_id,
                            PathStates::build(overlay::view_ref(engine_->view()), *ops, signals, now()));
}

}  // namespace drive
