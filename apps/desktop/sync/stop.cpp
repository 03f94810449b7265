// Bringing sync to rest: all drives (stop, stop_within), one drive
// (stop_runner), or every runner paused until none is syncing (quiesce).
#include <algorithm>
#include <future>

#include "desktop/sync/sync_manager.h"

namespace drive::sync {

void SyncManager::stop(std::optional<SyncReason> reason) {
  bandwidth_->pause(true);
  Taken taken = run_.stop(reason);
  // Waited for without the lock: a finishing runner reports through its
  // sink, which takes it (and is dropped, the generation having moved on).
  for (auto& r : taken.running) {
    (void)std::move(r.handle).stop();
    r.watcher.reset();
  }
  taken.running.clear();
  for (auto& s : taken.streaming) {
    std::move(s.handle).stop();
    // A session that ended takes the drives out of the file manager too.
    if (reason) provider_->remove(s.ns);
  }
  taken.streaming.clear();
  overlays_->clear();
  emit();
}

void SyncManager::stop_runner(const std::string& ns) {
  bandwidth_->set_active(ns, false);
  Taken taken = run_.take(ns);
  for (auto& r : taken.running) {
    (void)std::move(r.handle).stop();
    r.watcher.reset();
  }
  for (auto& s : taken.streaming) {
    std::move(s.handle).stop();
    provider_->remove(s.ns);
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
    if (!run_.any_syncing()) return;
    starters_.clock->sleep_for(kQuiescePoll);
  }
}

}  // namespace drive::sync
