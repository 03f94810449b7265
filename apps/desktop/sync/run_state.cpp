// The run state's bookkeeping; every member takes the run-state lock once.
#include "desktop/sync/run_state.h"

namespace drive::sync {

namespace {

// Every entry of `map`, moved out in the order of its keys; `map` is left
// empty.
template <class T>
std::vector<T> take_in_order(std::unordered_map<std::string, T>& map) {
  std::vector<T> out;
  // The entries are moved from but their keys stay in the map, so it takes the clear() below to
  // empty it.
  for (const auto& ns : sorted_keys(map)) out.push_back(std::move(map.at(ns)));
  map.clear();
  return out;
}

}  // namespace

// Moving the generation is what retires earlier work: calls that carry an older number are refused
// from here on. Runners already filed stay in `running_`, and count again once check_drive() gives
// them the new number.
std::uint64_t RunState::begin() {
  std::uint64_t g = 0;
  {
    std::lock_guard lock(mu_);
    g = ++generation_;
    stop_reason_.reset();
    attach_error_.reset();
    retry_at_.reset();
  }
  // Wakes a loop parked in wait_round(), which then sees that its generation is over.
  generation_moved_.notify_all();
  return g;
}

std::uint64_t RunState::generation() const {
  std::lock_guard lock(mu_);
  return generation_;
}

bool RunState::wait_round(std::uint64_t g, Clock& clock, Duration delay) {
  std::unique_lock lock(mu_);
  // Fixed once, so wake-ups on the way do not extend the wait. With a delay of 60 seconds and a
  // retry time set 10 seconds from now, the round starts after 10.
  const Instant until = deadline_after(clock, delay);
  // A failed attach elsewhere brings the next round forward.
  const auto next = [&] { return retry_at_ ? std::min(until, *retry_at_) : until; };
  while (generation_ == g && clock.now() < next()) clock.wait_until(generation_moved_, lock, next());
  // A loop that is over leaves `retry_at_` alone, as it may belong to the generation that replaced
  // it.
  if (generation_ != g) return false;
  // Used up by this round; a time left in the past would make every later round start without a
  // wait.
  retry_at_.reset();
  return true;
}

bool RunState::attached(std::uint64_t g, std::optional<std::string> error, std::optional<Instant> retry_at) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    if (generation_ != g) return false;
    if (retry_at) retry_at_ = retry_at;
    // Compared before the move below. The same error twice in a row counts as no change, so the
    // caller publishes nothing.
    changed = error != attach_error_;
    attach_error_ = std::move(error);
  }
  // The condition variable also serves the retry time: the loop wakes, works out its deadline
  // again and waits for the earlier one.
  if (retry_at) generation_moved_.notify_all();
  return changed;
}

DriveCheck RunState::check_drive(std::uint64_t g, const std::string& ns, bool listed) {
  std::lock_guard lock(mu_);
  if (generation_ != g) return DriveCheck::Superseded;
  auto it = running_.find(ns);
  // A runner that has finished does not count as running, so the checks go on and may allow a new
  // one, which replaces it in file_runner().
  if (it != running_.end() && !it->second.handle.is_finished()) {
    // Its reports count for this generation from now on.
    it->second.generation->store(g);
    return DriveCheck::Skip;
  }
  auto worker = streaming_.find(ns);
  if (worker != streaming_.end() && !worker->second.handle.is_finished()) return DriveCheck::Skip;
  // Its removal is being finished, or it is being turned on or off: the
  // runner was stopped on purpose, and another would sync over the store
  // being changed and report over the "not_synced" status. Both refresh
  // when they end.
  if (removing_.count(ns) != 0 || switching_.count(ns) != 0) return DriveCheck::Skip;
  // A drive its runner found gone keeps its binding and waits for the
  // service to list it again; another runner would only find it gone.
  if (!listed) {
    // With `listed` true this check is passed over, so a removed drive the service lists again can
    // start.
    auto last = statuses_.find(ns);
    if (last != statuses_.end() && last->second.state == SyncState::Removed) return DriveCheck::Skip;
  }
  return DriveCheck::Start;
}

// Files a runner that was spawned without the lock. An empty result means it was taken; if the
// generation moved meanwhile the runner comes back, and the caller has to stop it.
std::optional<Running> RunState::file_runner(std::uint64_t g, const std::string& ns, Running running) {
  std::lock_guard lock(mu_);
  if (generation_ != g) return running;
  running_.insert_or_assign(ns, std::move(running));
  return std::nullopt;
}

// Moving the generation and emptying both maps happen under one lock, so an attach in progress has
// either filed its runner, which is taken here, or gets it back from file_runner(). The handles
// are returned so that the caller can wait for them without the lock, which a runner's last report
// needs.
Taken RunState::stop(std::optional<SyncReason> reason) {
  Taken taken;
  {
    std::lock_guard lock(mu_);
    ++generation_;
    stop_reason_ = reason;
    statuses_.clear();
    attach_error_.reset();
    retry_at_.reset();
    taken.running = take_in_order(running_);
    taken.streaming = take_in_order(streaming_);
  }
  generation_moved_.notify_all();
  return taken;
}

// The generation does not move, so a last report from the taken runner still counts. A caller that
// wants another status to stand must write it after the runner has stopped, as finish_removal()
// does.
Taken RunState::take(const std::string& ns) {
  Taken taken;
  std::lock_guard lock(mu_);
  if (auto it = running_.find(ns); it != running_.end()) {
    taken.running.push_back(std::move(it->second));
    running_.erase(it);
  }
  if (auto at = streaming_.find(ns); at != streaming_.end()) {
    taken.streaming.push_back(std::move(at->second));
    streaming_.erase(at);
  }
  return taken;
}

bool RunState::idle() const {
  std::lock_guard lock(mu_);
  return running_.empty() && streaming_.empty();
}

void RunState::wake_all(Wake wake) const {
  std::lock_guard lock(mu_);
  for (const auto& [ns, r] : running_) r.handle.wake(wake);
  for (const auto& [ns, s] : streaming_) s.handle.wake(wake);
}

void RunState::wake(const std::string& ns, Wake wake) const {
  std::lock_guard lock(mu_);
  if (auto it = running_.find(ns); it != running_.end()) it->second.handle.wake(wake);
}

std::optional<WakeSender> RunState::sender(const std::string& ns) const {
  std::lock_guard lock(mu_);
  if (auto it = running_.find(ns); it != running_.end()) return it->second.handle.sender();
  return std::nullopt;
}

std::vector<std::string> RunState::running() const {
  std::lock_guard lock(mu_);
  return sorted_keys(running_);
}

std::vector<std::string> RunState::streaming() const {
  std::lock_guard lock(mu_);
  return sorted_keys(streaming_);
}

std::optional<bool> RunState::report(const std::string& ns, const GenerationCell& generation,
                                     const NamespaceStatus& report) {
  std::lock_guard lock(mu_);
  // The cell is read at each report, because check_drive() may have moved a kept runner to a newer
  // generation.
  if (generation_ != generation->load()) return std::nullopt;
  statuses_[ns] = report;
  // True just for the cleared report that sets the mark. A second one gives false until
  // end_removal() takes the mark away, so one removal runs at a time for a drive.
  return report.cleared && removing_.insert(ns).second;
}

// For results of an attach: a status from a generation that is over is refused, while put_status()
// writes without that check.
bool RunState::set_status(std::uint64_t g, const std::string& ns, NamespaceStatus status) {
  std::lock_guard lock(mu_);
  if (generation_ != g) return false;
  statuses_[ns] = std::move(status);
  return true;
}

void RunState::put_status(const std::string& ns, NamespaceStatus status) {
  std::lock_guard lock(mu_);
  statuses_[ns] = std::move(status);
}

void RunState::erase_status(const std::string& ns) {
  std::lock_guard lock(mu_);
  statuses_.erase(ns);
}

std::map<std::string, NamespaceStatus> RunState::statuses() const {
  std::lock_guard lock(mu_);
  return statuses_;
}

// Copied under one lock, so the statuses, stop reason and attach error belong to the same moment.
RunSnapshot RunState::snapshot() const {
  RunSnapshot s;
  std::lock_guard lock(mu_);
  for (const auto& [ns, st] : statuses_) s.namespaces.push_back(st);
  s.stop_reason = stop_reason_;
  s.attach_error = attach_error_;
  return s;
}

std::vector<std::string> RunState::status_keys() const {
  std::lock_guard lock(mu_);
  return sorted_keys(statuses_);
}

std::string RunState::organization_name(const std::string& ns) const {
  std::lock_guard lock(mu_);
  auto it = statuses_.find(ns);
  return it == statuses_.end() ? std::string() : it->second.organization_name;
}

std::optional<std::string> RunState::folder(const std::string& ns) const {
  std::lock_guard lock(mu_);
  auto it = statuses_.find(ns);
  if (it == statuses_.end() || it->second.folder.empty()) return std::nullopt;
  return it->second.folder;
}

std::optional<std::filesystem::path> RunState::folder_of(const std::optional<std::string>& ns) const {
  std::lock_guard lock(mu_);
  // A local lookup, because calling the member folder() here would lock `mu_` a second time.
  const auto folder = [&](const std::string& key) -> std::optional<std::filesystem::path> {
    auto it = statuses_.find(key);
    if (it == statuses_.end() || it->second.folder.empty()) return std::nullopt;
    return std::filesystem::path(it->second.folder);
  };
  // A drive turned off without its files has no folder.
  if (ns)
    if (auto f = folder(*ns)) return f;
  // Without a folder for the drive asked for, the first streaming drive in key order that has one
  // is used, so the answer does not depend on hash order.
  for (const auto& s : sorted_keys(streaming_))
    if (auto f = folder(s)) return f;
  return std::nullopt;
}

bool RunState::any_syncing() const {
  std::lock_guard lock(mu_);
  return std::any_of(statuses_.begin(), statuses_.end(),
                     [](const auto& entry) { return entry.second.state == SyncState::Syncing; });
}

std::uint32_t RunState::waiting() const {
  std::lock_guard lock(mu_);
  std::uint32_t sum = 0;
  for (const auto& [ns, st] : statuses_) sum += st.pending;
  return sum;
}

// `mirror` picks the drives in `running_`, otherwise those in `streaming_`. A drive without a
// status counts as settled, and so does an empty map. One with `pending` 0 and `uploads` 1 does
// not, even when its state is UpToDate.
bool RunState::settled(bool mirror) const {
  const auto unsettled = [](const NamespaceStatus& st) {
    return st.pending != 0 || st.uploads != 0 || st.state == SyncState::Starting || st.state == SyncState::Syncing;
  };
  std::lock_guard lock(mu_);
  const auto check = [&](const std::string& ns) {
    auto it = statuses_.find(ns);
    return it == statuses_.end() || !unsettled(it->second);
  };
  if (mirror) return std::all_of(running_.begin(), running_.end(), [&](const auto& e) { return check(e.first); });
  return std::all_of(streaming_.begin(), streaming_.end(), [&](const auto& e) { return check(e.first); });
}

void RunState::end_removal(const std::string& ns) {
  std::lock_guard lock(mu_);
  // Until this, check_drive() skips the drive and further cleared reports start nothing.
  removing_.erase(ns);
}

void RunState::begin_switch(const std::string& ns) {
  std::lock_guard lock(mu_);
  switching_.insert(ns);
}

void RunState::end_switch(const std::string& ns) {
  std::lock_guard lock(mu_);
  // Erasing by iterator takes out a single entry, and the key must be present, so each call has to
  // follow a begin_switch() for the same drive.
  switching_.erase(switching_.find(ns));
}

// Testing and setting under one lock lets one of two callers through. The one that got true must
// call end_migration(), or later migrations are refused.
bool RunState::begin_migration() {
  std::lock_guard lock(mu_);
  if (migration_running_) return false;
  migration_running_ = true;
  return true;
}

void RunState::end_migration() {
  std::lock_guard lock(mu_);
  migration_running_ = false;
}

}  // namespace drive::sync
