/*
 * Runs queued jobs on a fixed set of threads. submit adds a job under the mutex and wakes one
 * worker; work takes the front job and runs it with the lock released, so a slow job holds up
 * neither submit nor the other workers.
 */
#include "desktop/shell/blocking_pool.h"

#include <string>

#include "drive/core/thread_name.h"
#include "desktop/shell/panic.h"

namespace drive::shell {

BlockingPool::BlockingPool(std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this, i] {
      name_this_thread("blocking-" + std::to_string(i));
      work();
    });
  }
}

BlockingPool::~BlockingPool() {
  {
    // Set under the mutex, so a worker about to sleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (auto& w : workers_) w.join();
}

void BlockingPool::submit(std::function<void()> job, std::function<void(const std::string&)> failed) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(job), std::move(failed)});
  }
  ready_.notify_one();
}

void BlockingPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      // Tests the queue, not closing_, so jobs still queued at shutdown run before the workers
      // exit.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::string failure;
    try {
      job.run();
      continue;
    } catch (const std::exception& e) {
      failure = "task panicked: " + report_failure(e);
    } catch (...) {
      failure = "task panicked";
    }
    if (job.failed) run_guarded([&] { job.failed(failure); });
  }
}

}  // namespace drive::shell
