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
// The parts: the loop and removal (runner.cpp), the cycle (cycle.cpp), one
// claimed batch (batch.cpp), the keep-offline budget (keep_offline.cpp, its
// eviction policy in eviction.h), imports and discards (runner::Intents,
// intents.h) and the status (publish.cpp).
//
// Everything here runs on the runner thread and takes no locks; Overlays,
// Budget and Controls guard themselves. The one exception: a batch's file
// transfers are carried out (carry_out) on threads of their own, which only
// read the View, the config, the remote and the disk while the runner thread
// starts them and waits (batch.cpp). Time: `clock` (monotonic for
// intervals, wall for queue times and stamps).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"
#include "drive/disk/folder_flushes.h"
#include "drive/engine/sync_engine.h"
#include "drive/executor/attempt.h"
#include "drive/remote/http_remote.h"
#include "drive/core/clock.h"
#include "drive/runner/runner_config.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/status.h"
#include "drive/runner/wake_channel.h"
#include "drive/store/store.h"

namespace drive {

// Production code builds a Runner and calls `run` (runner::spawn does both);
// the parts of the loop are reached only by the runner tests, through
// RunnerTestAccess (drive-core/runner/runner_test_access.h).
class Runner {
 public:
  Runner(RunnerConfig config, Store store, HttpRemote remote, WakeReceiver wakes, ChangeCursor cursor, bool paused,
         StatusSink sink, StopFlag stop, std::shared_ptr<Clock> clock = Clock::system());

  // The main loop; returns only when the runner ends.
  Exit run();

 private:
  friend class RunnerTestAccess;

  std::int64_t now() const { return clock_->wall_ms(); }
  DriveEngine& eng();
  bool stopping() const { return st_.stop_asked || stop_->load(); }

  // The loop (runner.cpp). `wait`: waits for the first message or the
  // time-out; `handle`: applies one message; each false when the runner
  // ends. `on_failure`: what a classified failure of `cycle` does (a 404
  // removes the drive only once the drive listing confirms it); false when
  // the runner ends (`exit` then holds why).
  bool wait(Duration timeout);
  bool handle(Wake wake);
  bool on_failure(const Error& error, Exit& exit);
  // Recover (once) and load, until a load has succeeded.
  Status ensure_loaded();
  void remove_drive();
  // After a run of many operations with nothing left to do: the View is
  // dropped and read again, so that it lies compactly in memory.
  void read_afresh();

  // One pass of the drive's sync: the next due time of the queue (cycle.cpp).
  Result<std::optional<std::int64_t>> cycle();
  // Pull of the change feed or the shared folders; its failure ends the
  // cycle, after local work that needs no service when it is transient.
  Result<PullReport> pull();
  // The pull of this mode alone (Shared: the shared folders, when due).
  Result<PullReport> fetch_changes();
  Status lift_lapsed_holds(std::uint64_t removals);
  bool scan_due() const;
  // The drive folder's identity is not the one last accepted.
  bool folder_moved() const;
  Status scan();
  // The folder rail (deletion_rails.h): fails with the hold's text when this
  // scan must not be taken in; else records the identity it was taken at.
  Status accept_folder(const FolderIdentity& before, const FolderIdentity& after, bool found_nothing);
  // The mass-deletion rail over the plan just queued: sets or lifts the hold.
  Status check_deletions();
  // Reconcile, claim, order and run batches until nothing is due.
  // A held plan ends when the stored pins (exclusions) are no longer the
  // View's: another connection, the desktop's, may have changed them.
  Status recheck_pins();
  Status claim_passes();
  void refresh_conflicts(bool pulled_changes);
  Status finish_cycle();
  // Lasting per-path notices (name_notices.cpp): for each item the last plan
  // left off disk for its name; for each item the last scan left out for its
  // name or could not read. Each is dropped once its source no longer lists
  // it.
  void note_left_off_disk();
  void note_scan(const LocalScan& scanned);
  // Holds exactly `wanted` (path to text) among the held failures whose
  // texts `ours` accepts: those not wanted are cleared, a held one with the
  // same text keeps its time, and a path that holds the other source's
  // notice keeps that one.
  void hold_notices(std::map<std::string, std::string> wanted, bool (*ours)(std::string_view text));
  // Whether the drive folder folds letter case, probed once it can be.
  bool disk_folds_case();
  // Imports and discards of the streaming modes (intents.h).
  Status apply_intents();

  // The keep-offline budget: this drive's use, and the eviction of cached
  // copies for a download that does not fit (policy in eviction.h).
  void sync_budget();
  Result<bool> evict_cache();

  // One claimed batch (batch.cpp): fails only when an engine step does;
  // the operations not yet run then go back to the queue.
  Status run_batch(std::vector<PendingOp>& batch);
  // File transfers from `next` on, several at once, until one cannot join
  // or a result failed; `next` ends past the last one started, and
  // `widened` is cleared unless all went through.
  Status run_together(std::vector<PendingOp>& batch, std::size_t& next, bool& widened);
  enum class OpRun : std::uint8_t { Held, Done, Stopped };
  // What an operation's record needs from the moment it starts.
  struct OpStart {
    std::int64_t t = 0;
    std::string key;  // the path a failure is reported under
    std::optional<std::string> overlay_path;
  };
  struct Hold {
    std::int64_t until = 0;
    const char* reason = "";
  };
  // One operation alone: held back, or carried out and recorded.
  Result<OpRun> run_op(const PendingOp& op);
  OpStart start_of(const PendingOp& op) const;
  // The executor's work for one operation; reads the View, writes nothing
  // of the runner's, so several may run on their own threads.
  Attempt<Outcome> carry_out(const PendingOp& op);
  Result<OpRun> record(const PendingOp& op, const OpStart& start, Attempt<Outcome> result);
  // The hold that keeps `op` back now, if any; hold_back releases it.
  std::optional<Hold> hold_of(const PendingOp& op, std::int64_t t);
  Result<bool> hold_back(const PendingOp& op, std::int64_t t);
  Status record_done(const PendingOp& op, Outcome outcome, const std::string& key,
                     const std::optional<std::string>& overlay_path);
  Status record_stop(const PendingOp& op, Stop stop, const std::string& key, std::int64_t t);
  // After a removal from disk: a lasting notice when something never synced
  // kept `path` on disk; the scan drops it once the path is gone.
  void note_kept(const std::string& path);
  bool kept_notice(const std::string& path) const;
  // A completed delete frees storage: the quota hold ends, and what it held
  // back is due at once.
  Status lift_quota_hold();
  Status release_rest(std::vector<PendingOp>& batch, std::size_t from);
  // The wakes queued now; with `later`, Retry and Resume are kept there
  // for when no operation runs.
  void drain_between_ops(std::vector<Wake>* later);
  // Deferrals that repeat for the same reason (deferrals.cpp): the wait of
  // this one, which may also become the path's lasting failure; an
  // operation that ran or failed, or left the queue, forgets them.
  std::int64_t note_deferral(const PendingOp& op, const StopDefer& defer, const std::string& path);
  void forget_deferral(const std::string& dedupe_key);
  void drop_failure_of(const Deferral& d);
  Status forget_gone_deferrals();

  // Status (publish.cpp).
  void publish(SyncState state, std::optional<SyncReason> reason, std::optional<std::string> message);
  Status count();
  void file_error(const std::string& path, std::string message);
  // The path's failure is over: dropped, and its overlay settled afresh.
  void clear_file_error(const std::string& path);
  void rebuild_overlay();

  RunnerConfig config_;
  HttpRemote remote_;
  // The folders of files a batch put in place, flushed before the store
  // commit that records them.
  FolderFlushes flushes_;
  // The folders a batch's downloads make their files in, held for the batch.
  OpenFolders folders_;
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
  // The drive folder's identity as last accepted; none until a scan read it.
  std::optional<FolderIdentity> bound_;
  // A cycle's claim limits (the tests make them small).
  std::uint32_t claim_batch_;
  int claim_passes_;
};

namespace runner {

// Starts the poll thread "sync-poll-{id}" (not in mode Shared, nor with the
// config's shared poller, where the drive's poll is handed to the poller:
// then it ends at once) and the runner thread "sync-{id}", which builds the
// Runner, runs it and returns its Exit. However the runner ends, it then sets
// the stop flag and cancels a held long poll, so the poll ends at once.
// Fails only when a thread cannot be started.
Result<RunnerHandle> spawn(RunnerConfig config, Store store, HttpRemote remote, StatusSink sink, bool paused,
                           std::shared_ptr<Clock> clock = Clock::system());

}  // namespace runner
}  // namespace drive
