// Runner: the record of one synced drive on its runner thread. It owns the
// drive's engine (over its store connection and the service client), its
// DiskFs, its status and its RunnerState, and is steered only through its
// Wake receiver. `run` is the main loop: recover and load, then cycles with
// waits and back-off until a stop, a removal or a sign-out.
//
// One cycle (`cycle`): intents (streaming modes), pull, scan when due, then
// claim passes (reconcile, claim up to 256, order, carry out each with the
// executor and record the result with one engine step), budget, open
// conflicts, counters and the published status. Every failure is a value;
// the loop classifies cycle failures into a state, a wait or its end.
//
// Until the engine has loaded once, every cycle starts by loading, so that
// nothing is pulled, scanned or planned over an empty view.
//
// Everything here runs on the runner thread and takes no locks; Overlays,
// Budget and Controls guard themselves. Time: `clock` (monotonic for
// intervals, wall for queue times and stamps).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"
#include "drive/engine/sync_engine.h"
#include "drive/remote/api_remote.h"
#include "drive/core/clock.h"
#include "drive/runner/runner_config.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/status.h"
#include "drive/runner/wake_channel.h"
#include "drive/store/store.h"

namespace drive {

class Runner {
 public:
  Runner(RunnerConfig config, Store store, ApiRemote remote, WakeReceiver wakes, ChangeCursor cursor, bool paused,
         StatusSink sink, StopFlag stop, std::shared_ptr<Clock> clock = Clock::system());

  // The main loop; returns only when the runner ends.
  Exit run();
  // Waits for the first message or the time-out; false: the runner ends.
  bool wait(Duration timeout);
  // Applies one message; false: the runner ends.
  bool handle(Wake wake);

  // One pass of the drive's sync: the next due time of the queue.
  Result<std::optional<std::int64_t>> cycle();
  // Recover (once) and load, until a load has succeeded.
  Status ensure_loaded();
  Status scan();
  Status apply_intents();

  void publish(SyncState state, std::optional<SyncReason> reason, std::optional<std::string> message);
  Status count();
  void file_error(const std::string& path, std::string message);
  void rebuild_overlay();
  void sync_budget();

  // What a classified failure of `cycle` does; false when the runner ends
  // (`exit` then holds why).
  bool on_failure(const Error& error, Exit& exit);

  const NamespaceStatus& status() const { return status_; }
  const RunnerState& state() const { return st_; }
  RunnerState& state() { return st_; }
  DriveEngine* engine() { return engine_ ? &*engine_ : nullptr; }
  const DiskFs& disk() const { return disk_; }
  const RunnerConfig& config() const { return config_; }
  bool loaded() const { return loaded_; }

 private:
  std::int64_t now() const { return clock_->wall_ms(); }
  DriveEngine& eng();
  bool stopping() const { return st_.stop_asked || stop_->load(); }

  // The cycle's parts (cycle.cpp).
  Status claim_passes(bool& pulled_changes);
  // Carries out one batch; fails only when an engine step does.
  Status run_batch(std::vector<PendingOp>& batch);
  Status release_rest(std::vector<PendingOp>& batch, std::size_t from);
  void drain_between_ops();
  Result<bool> evict_cache();
  void refresh_conflicts(bool pulled_changes);
  Status finish_cycle();
  // A lasting per-path failure for each item the last plan left off disk for
  // its name, dropped once the plan no longer does (unsafe_names.cpp).
  void note_unsafe_names();
  // Removal of the drive (runner.cpp).
  void remove_drive();

  // Intents (intents.cpp).
  Status discard(const NodeId& id, const std::vector<Import>& imports, std::set<ImportId>& cancelled);
  Status import(const Import& import);
  Result<bool> ensure_folder(View& view, Outcome& pending, const NodeId& folder);
  Result<std::optional<NodeId>> ensure_subfolder(View& view, Outcome& pending, const NodeId& parent,
                                                 const std::string& name);
  Status place(const std::filesystem::path& source, const std::filesystem::path& target, const NodeId& id);
  Status commit_import(const Import& import, const Outcome& outcome);
  Status finish_import(const Import& import, const std::optional<std::string>& reason);

  RunnerConfig config_;
  ApiRemote remote_;
  std::optional<DriveEngine> engine_;
  DiskFs disk_;
  NamespaceStatus status_;
  WakeReceiver wakes_;
  ChangeCursor cursor_;
  StatusSink sink_;
  StopFlag stop_;
  std::shared_ptr<Clock> clock_;
  RunnerState st_;
  bool loaded_ = false;
  bool recovered_ = false;
};

namespace runner {

// Starts the poll thread "sync-poll-{id}" (not in mode Shared: it ends at
// once) and the runner thread "sync-{id}", which builds the Runner, runs it
// and returns its Exit. Fails only when a thread cannot be started.
Result<RunnerHandle> spawn(RunnerConfig config, Store store, ApiRemote remote, StatusSink sink, bool paused,
                           std::shared_ptr<Clock> clock = Clock::system());

}  // namespace runner
}  // namespace drive
