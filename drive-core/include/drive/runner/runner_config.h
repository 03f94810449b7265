// What a drive's runner starts from: RunnerConfig (built by the sync manager
// and moved into the runner), its RunnerMode, the runner's own state with its
// start values (RunnerState), and the first status a new runner reports.
//
// The runner record that owns the drive's engine, store connection, DiskFs,
// wake receiver and sink is assembled by the runner itself over these
// pieces. Plain values: everything here belongs to the runner thread once
// handed over; Budget, Controls and Overlays guard themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "drive/core/ids.h"
#include "drive/core/clock.h"
#include "drive/runner/deletion_rails.h"
#include "drive/runner/file_errors.h"
#include "drive/runner/status.h"
#include "drive/executor/budget.h"
#include "drive/runner/sync_reason.h"
#include "drive/store/identity.h"

namespace drive {

class Overlays;
struct WatchLink;
namespace runner {
class PollHub;
}  // namespace runner

enum class RunnerMode : std::uint8_t {
  Mirror = 0,   // change feed and poll thread; removal keeps the folder
  Managed = 1,  // streaming from pins, change feed; removal deletes the folder
  Shared = 2,   // streaming, shared-folder pulls only, no poll thread
};

struct RunnerConfig {
  // The drive; its namespace id names the threads and keys the overlays.
  StoreIdentity identity;
  // The state database file; destroyed when the drive is removed.
  std::filesystem::path store_path;
  // The drive folder; its text form (invalid UTF-8 replaced) is "folder".
  std::filesystem::path folder;
  // The device label put into conflicted-copy names.
  std::string label;
  std::string organization_id;
  std::string organization_name;
  // The drive's kind as the service names it.
  std::string kind;
  std::optional<std::string> drive_name;
  std::shared_ptr<Budget> budget;      // none: no budget, no eviction
  std::shared_ptr<Controls> controls;  // none: no progress, no interruption
  std::shared_ptr<Overlays> overlays;  // none: no per-path state work
  RunnerMode mode = RunnerMode::Mirror;
  // Holds the drive's long poll with those of other drives; none: a poll
  // thread of its own.
  std::shared_ptr<runner::PollHub> poll_hub;
  // Shared with the drive folder's change watcher; none: no watcher.
  std::shared_ptr<WatchLink> watch;
};

// An operation deferred for the same reason time after time (deferrals.cpp).
struct Deferral {
  std::string message;
  std::uint32_t repeats = 0;                // deferrals in a row for `message`
  std::optional<std::string> failure_path;  // the per-path failure it holds
};

// The runner's own state; the start values are those of a new runner.
struct RunnerState {
  bool paused = false;
  bool stop_asked = false;
  bool rescan = true;
  bool was_offline = false;
  bool refresh_shared = false;
  bool refresh_conflicts = true;
  bool pull_again = false;  // a change was announced during the batches
  // The queue holds a whole-drive plan that nothing but this runner's own
  // completions changed since: later batches are claimed from it, the next
  // cycle's too, without planning the drive again.
  bool plan_holds = false;
  bool plan_fresh = false;  // ... and no batch has run since it was made
  std::uint64_t plans = 0;  // whole-drive plans made (reconciles)
  std::uint64_t ops_run = 0;  // operations carried out since the View was last read afresh
  Duration backoff = std::chrono::seconds(1);
  std::optional<Instant> last_scan;         // end of the last folder scan
  std::optional<Instant> last_shared_pull;  // end of the last shared-folder pull
  std::optional<Instant> last_conflicts;    // last open-conflicts refresh
  std::optional<SyncReason> held_reason;    // uploads held (quota)
  std::int64_t held_until = 0;              // wall ms; when the hold lapses
  std::optional<std::int64_t> read_only_until;  // wall ms
  FileErrors file_errors;
  std::size_t refused_names = 0;        // items the last scan left out for their names
  std::optional<bool> disk_folds_case;  // none until probed
  std::set<NodeId> conflicted;  // nodes of the service's open conflicts
  std::uint32_t conflict_count = 0;
  std::map<std::string, Deferral> deferrals;  // by the operation's dedupe key
  runner::RailHold folder_hold;    // scans held: the folder is not as bound
  runner::RailHold deletion_hold;  // trash operations held: a mass deletion

  static RunnerState initial(bool paused) {
    RunnerState s;
    s.paused = paused;
    return s;
  }
};

// A new runner's status: "starting", every counter 0, nothing optional set,
// "folder" the folder as text with invalid UTF-8 replaced.
NamespaceStatus initial_status(const RunnerConfig& config);

}  // namespace drive
