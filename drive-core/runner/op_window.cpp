#include "op_window.h"

#include <exception>
#include <system_error>

#include "drive/core/thread_name.h"

namespace drive::runner {

OpWindow::~OpWindow() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
  }
  queued_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

Attempt<Outcome> OpWindow::guarded(const Job& job) {
  try {
    return job();
  } catch (...) {
    return Stop(Error::remote("operation panicked"));
  }
}

// A worker: the queued jobs, one at a time, until the window closes with
// nothing left queued.
void OpWindow::work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    queued_cv_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    --idle_;
    if (queued_.empty()) return;
    Queued q = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    Attempt<Outcome> result = guarded(q.job);
    q.job = nullptr;  // what the job holds goes before its result is seen
    lock.lock();
    finished_.push_back(Finished{q.slot, std::move(result)});
    finished_cv_.notify_one();
  }
}

void OpWindow::start(std::size_t slot, Job job) {
  ++running_;
  bool need_worker = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.push_back(Queued{slot, std::move(job)});
    need_worker = idle_ < queued_.size() && workers_.size() < limit_;
  }
  if (need_worker) {
    try {
      workers_.emplace_back([this] {
        name_this_thread("sync-op");
        work();
      });
    } catch (const std::system_error&) {
      // Without any worker the job runs here; otherwise a worker takes it.
    }
  }
  if (!workers_.empty()) {
    queued_cv_.notify_one();
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  Queued q = std::move(queued_.back());
  queued_.pop_back();
  lock.unlock();
  Attempt<Outcome> result = guarded(q.job);
  lock.lock();
  finished_.push_back(Finished{q.slot, std::move(result)});
}

OpWindow::Finished OpWindow::take() {
  std::unique_lock<std::mutex> lock(mu_);
  finished_cv_.wait(lock, [this] { return !finished_.empty(); });
  Finished out = std::move(finished_.front());
  finished_.pop_front();
  lock.unlock();
  --running_;
  return out;
}

}  // namespace drive::runner
