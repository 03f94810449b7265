// Cancel: a one-way "give up" that reaches a thread blocked in an exchange.
// The owner of a long wait (the poll thread's held long poll) hands one to
// the transport with its request; whoever ends that work fires it. The
// transport registers a waker for as long as it blocks, so that a fired
// cancel ends the wait at once rather than when the service answers.
//
// Any thread may call every member. Fired stays fired. A waker runs on the
// firing thread with the cancel's lock held: it must be quick and never
// call back into the cancel.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace drive {

class Cancel {
 public:
  void fire();
  bool fired() const { return fired_.load(); }

  // While it lives, fire() calls `wake` (at once when already fired). One
  // watch at a time: a second replaces the first.
  class Watch {
   public:
    Watch(Cancel* cancel, std::function<void()> wake);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    Cancel* cancel_;
  };

 private:
  std::atomic<bool> fired_{false};
  std::mutex mu_;
  std::function<void()> wake_;
};

}  // namespace drive
