// Bringing sync to rest: all drives (stop, stop_within), one drive
// (stop_runner), or every runner paused until none is syncing (quiesce).
#include <algorithm>
#include <future>

#include "sync/sync_manager.h"

namespace drive::sync {

namespace {

// Every entry of `map`, moved out in the order of its keys; `map` is left
// empty.
template <class T>
std::vector<T> take_in_order(std::unordered_map<std::string, T>& map) {
  std::vector<std::string> keys;
  for (const auto& [ns, entry] : map) keys.push_back(ns);
  std::sort(keys.begin(), keys.end());
  std::vector<T> out;
  for (const auto& ns : keys) out.push_back(std::move(map.at(ns)));
  map.clear();
  return out;
}

}  // namespace

void SyncManager::stop(std::optional<SyncReason> reason) {
  bandwidth_->pause(true);
  std::vector<Running> taken;
  std::vector<Streaming> streams;
  {
    std::lock_guard lock(inner_mu_);
    ++inner_.generation;
    inner_.stop_reason = reason;
    inner_.statuses.clear();
    inner_.attach_error.reset();
    inner_.retry_at.reset();
    taken = take_in_order(inner_.running);
    streams = take_in_order(inner_.streaming);
  }
  generation_moved_.notify_all();
  // Waited for without the lock: a finishing runner reports through its
  // sink, which takes it (and is dropped, the generation having moved on).
  for (auto& r : taken) {
    (void)std::move(r.handle).stop();
    r.watcher.reset();
  }
  taken.clear();
  for (auto& s : streams) {
    std::move(s.handle).stop();
    // A session that ended takes the drives out of the file manager too.
    if (reason) provider_->remove(s.ns);
  }
  streams.clear();
  overlays_->clear();
  emit();
}

void SyncManager::stop_runner(const std::string& ns) {
  bandwidth_->set_active(ns, false);
  std::optional<Running> taken;
  std::optional<Streaming> stream;
  {
    std::lock_guard lock(inner_mu_);
    auto it = inner_.running.find(ns);
    if (it != inner_.running.end()) {
      taken.emplace(std::move(it->second));
      inner_.running.erase(it);
    }
    if (auto at = inner_.streaming.find(ns); at != inner_.streaming.end()) {
      stream.emplace(std::move(at->second));
      inner_.streaming.erase(at);
    }
  }
  if (taken) {
    (void)std::move(taken->handle).stop();
    taken->watcher.reset();
  }
  if (stream) {
    std::move(stream->handle).stop();
    provider_->remove(stream->ns);
  }
}

void SyncManager::stop_within(Duration limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  auto self = shared_from_this();
  auto thread = starters_.thread("sync-stop", [self, done] {
    self->stop();
    done->set_value();
  });
  if (!thread.ok()) return;
  thread->detach();
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lock(mu);
  const Instant until = deadline_after(*starters_.clock, limit);
  while (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
         starters_.clock->now() < until) {
    // The stop thread does not notify this condition; the clock's wait
    // looks again every millisecond at most.
    starters_.clock->wait_until(cv, lock, std::min(until, starters_.clock->now() + std::chrono::milliseconds(5)));
  }
}

void SyncManager::quiesce(Duration limit) {
  broadcast(Wake::Pause);
  const Instant until = deadline_after(*starters_.clock, limit);
  for (;;) {
    if (starters_.clock->now() >= until) return;
    bool syncing = false;
    {
      std::lock_guard lock(inner_mu_);
      for (const auto& [ns, st] : inner_.statuses) syncing = syncing || st.state == SyncState::Syncing;
    }
    if (!syncing) return;
    starters_.clock->sleep_for(kQuiescePoll);
  }
}

}  // namespace drive::sync
