/*
 * Aborts the process with a message when a test outlives its limit. A thread waits until the
 * destructor sets `done_` or the time runs out.
 */
#include "desktop/testing/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace drive::desktop::testing {

Watchdog::Watchdog(std::chrono::seconds limit)
    : thread_([this, limit] {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
          std::fprintf(stderr, "watchdog: the test did not finish within %lld s (deadlock?)\n",
                       static_cast<long long>(limit.count()));
          std::abort();
        }
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the change cannot slip between the thread's check and its sleep.
    done_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

}  // namespace drive::desktop::testing
