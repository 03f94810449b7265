// RunState: every drive's run state under its one lock, the run-state lock:
// the runners and streaming workers, the drives' last statuses, the
// generation and why sync stopped or could not start, and the drives whose
// removal or switch is under way.
//
// The generation ties work to a start: `begin` and `stop` move it on and wake
// a waiting attach loop; a report or a status of an older generation is
// dropped.
//
// A leaf: it calls no other part of the sync manager and nothing waits for a
// runner under its lock. What it hands out (a stopped runner, a worker) is
// dropped or stopped by the caller, outside the lock. Any thread may call.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "drive/core/clock.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/status.h"
#include "drive/runner/stream_handle.h"
#include "desktop/watch/folder_watcher.h"

namespace drive::sync {

// The generation a runner's reports belong to; shared by the runner's sink
// and its entry in the run state.
using GenerationCell = std::shared_ptr<std::atomic<std::uint64_t>>;

// One running drive. Dropping it drops the handle (which asks the runner to
// stop) and then the watcher.
struct Running {
  GenerationCell generation;
  std::unique_ptr<watch::FolderWatcher> watcher;
  RunnerHandle handle;
};

// One streaming worker and the namespace id its provider entry is filed
// under. Dropping it asks the worker to stop without waiting. Nothing adds
// one on a platform without provider entries.
struct Streaming {
  StreamHandle handle;
  std::string ns;
};

// The keys of a run-state map, sorted.
template <class Map>
std::vector<std::string> sorted_keys(const Map& map) {
  std::vector<std::string> out;
  out.reserve(map.size());
  for (const auto& entry : map) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
  return out;
}

// Runners and workers taken out of the run state, in the order of their
// namespace ids, for the caller to stop.
struct Taken {
  std::vector<Running> running;
  std::vector<Streaming> streaming;
};

// What an attach does with one drive.
enum class DriveCheck {
  // The generation moved on: the attach ends.
  Superseded,
  // It runs already, or is left alone on purpose.
  Skip,
  Start,
};

// What the status shows of the run state.
struct RunSnapshot {
  std::vector<NamespaceStatus> namespaces;
  std::optional<SyncReason> stop_reason;
  std::optional<std::string> attach_error;
};

class RunState {
 public:
  // Moves the generation on for a start: no stop reason, no attach error.
  std::uint64_t begin();
  std::uint64_t generation() const;
  // Waits `delay` (less when a failed attach asked for a retry sooner) on
  // `clock`; false once the generation is no longer `g`.
  bool wait_round(std::uint64_t g, Clock& clock, Duration delay);
  // Records how an attach of `g` ended: `error` none on success, and a
  // failure's `retry_at`. Whether the shown error changed; false for an
  // older generation.
  bool attached(std::uint64_t g, std::optional<std::string> error, std::optional<Instant> retry_at);
  // What the attach of `g` does with drive `ns`; `listed` whether the
  // service lists it. A live runner it skips reports for `g` from now on.
  DriveCheck check_drive(std::uint64_t g, const std::string& ns, bool listed);
  // Files a started runner; hands it back when the generation moved past
  // `g`, for the caller to stop.
  std::optional<Running> file_runner(std::uint64_t g, const std::string& ns, Running running);

  // Moves the generation on for a stop and takes every runner and worker.
  Taken stop(std::optional<SyncReason> reason);
  // Takes the drive's runner and worker, if any.
  Taken take(const std::string& ns);

  bool idle() const;
  void wake_all(Wake wake) const;
  // Wakes the drive's runner, if any.
  void wake(const std::string& ns, Wake wake) const;
  std::optional<WakeSender> sender(const std::string& ns) const;
  // The namespace ids that have a runner entry, live or finished, sorted.
  std::vector<std::string> running() const;
  // Those with a streaming worker, sorted.
  std::vector<std::string> streaming() const;

  // A runner's report through a sink of `generation`: none when stale, else
  // whether the drive's removal is to start now (marked as under way).
  std::optional<bool> report(const std::string& ns, const GenerationCell& generation, const NamespaceStatus& report);
  // Stores the drive's status when the generation is still `g`.
  bool set_status(std::uint64_t g, const std::string& ns, NamespaceStatus status);
  void put_status(const std::string& ns, NamespaceStatus status);
  void erase_status(const std::string& ns);
  std::map<std::string, NamespaceStatus> statuses() const;
  RunSnapshot snapshot() const;
  // The namespace ids that have a status.
  std::vector<std::string> status_keys() const;
  // The last status's organization name; empty without one.
  std::string organization_name(const std::string& ns) const;
  // The drive's folder from its status; none when it has none.
  std::optional<std::string> folder(const std::string& ns) const;
  // The folder of `ns`, else of the first streaming drive with one.
  std::optional<std::filesystem::path> folder_of(const std::optional<std::string>& ns) const;
  bool any_syncing() const;
  // The pending counts of every drive, summed.
  std::uint32_t waiting() const;
  // Whether no drive of the mode being left (the runners when `mirror`,
  // else the streaming workers) has work under way.
  bool settled(bool mirror) const;

  void end_removal(const std::string& ns);
  // Marks the drive as being switched, once per call under way.
  void begin_switch(const std::string& ns);
  void end_switch(const std::string& ns);
  // False when a migration runs already.
  bool begin_migration();
  void end_migration();

 private:
  friend class SyncManagerTestAccess;

  mutable std::mutex mu_;
  // Notified when the generation moves, so that a sleeping loop ends at once.
  std::condition_variable generation_moved_;
  std::unordered_map<std::string, Running> running_;
  std::unordered_map<std::string, Streaming> streaming_;
  std::map<std::string, NamespaceStatus> statuses_;
  std::uint64_t generation_ = 0;
  std::set<std::string> removing_;
  std::multiset<std::string> switching_;
  std::optional<SyncReason> stop_reason_;
  bool migration_running_ = false;
  // Set by a failed attach of the current generation, cleared by one that
  // succeeds: why sync could not start, and when the attach loop tries
  // again.
  std::optional<std::string> attach_error_;
  std::optional<Instant> retry_at_;
};

}  // namespace drive::sync
