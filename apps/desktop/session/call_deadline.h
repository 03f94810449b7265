// A time limit on one keyring call: a GCancellable that is cancelled when
// the limit passes before the deadline is dropped, so that a Secret Service
// that holds a call (owns its name but never answers) costs at most that
// long instead of the bus's 25 s default. Internal to the keychain.
//
// One deadline per call, used from the calling thread; the timer runs on a
// thread of its own and is joined when the deadline is dropped.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace drive::desktop {

class CallDeadline {
 public:
  explicit CallDeadline(std::chrono::milliseconds limit);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // The limit passed (the cancellable was cancelled by it).
  bool expired() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable dropped_;
  bool done_ = false;
  std::thread timer_;
};

}  // namespace drive::desktop
