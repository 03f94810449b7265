/*
 * Runs the limit as a timed wait on a thread; the destructor ends that wait early and joins before
 * it releases the cancellable, which the thread may still be cancelling.
 */
#include "call_deadline.h"

#include "drive/core/thread_name.h"

namespace drive::desktop {

CallDeadline::CallDeadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
  timer_ = std::thread([this, limit] {
    name_this_thread("keyring-limit");
    std::unique_lock lock(mutex_);
    if (!dropped_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
  });
}

CallDeadline::~CallDeadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  dropped_.notify_all();
  timer_.join();
  g_object_unref(cancellable_);
}

}  // namespace drive::desktop
