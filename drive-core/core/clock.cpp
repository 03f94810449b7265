/*
 * Gives the program real time through one shared system clock, and simulated time through a clock
 * that moves only when told to or, in auto mode, when somebody sleeps or waits. Simulated time
 * advances through a queue of scheduled actions, each run at its own instant.
 */
#include "drive/core/clock.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "drive/core/time.h"

namespace drive {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr milliseconds kLook{1};

class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() const override { return now_ms(); }
  void sleep_for(Duration d) override { std::this_thread::sleep_for(d); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
    if (deadline == kNever) {
      cv.wait(lock);
    } else {
      cv.wait_until(lock, deadline);
    }
  }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

// Saturates instead of overflowing: a duration reaching past kNever gives kNever, and a zero or
// negative one gives the present instant.
Instant deadline_after(const Clock& clock, Duration d) {
  Instant now = clock.now();
  if (d <= Duration::zero()) return now;
  if (d >= kNever - now) return kNever;
  return now + d;
}

ManualClock::ManualClock(bool auto_advance, std::int64_t wall_ms)
    : auto_(auto_advance), start_(Instant{} + std::chrono::hours(24)), now_(start_), wall_base_(wall_ms) {}

Instant ManualClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

std::int64_t ManualClock::wall_ms() const {
  std::lock_guard lock(mu_);
  return wall_base_ + duration_cast<milliseconds>(now_ - start_).count();
}

Duration ManualClock::elapsed() const { return now() - start_; }

void ManualClock::set_wall(std::int64_t ms) {
  std::lock_guard lock(mu_);
  // Solves wall_ms() for its base: with 5000 ms elapsed, setting 100000 stores 95000, and the wall
  // time runs on from there.
  wall_base_ = ms - duration_cast<milliseconds>(now_ - start_).count();
}

void ManualClock::schedule(Instant at, std::function<void()> action) {
  std::lock_guard lock(mu_);
  // The sequence number keeps actions for the same instant in the order they were scheduled.
  actions_.emplace(std::make_pair(at, seq_++), std::move(action));
}

Instant ManualClock::next_action() const {
  std::lock_guard lock(mu_);
  return actions_.empty() ? kNever : actions_.begin()->first.first;
}

void ManualClock::advance(Duration d) { advance_to(deadline_after(*this, d)); }

void ManualClock::advance_to(Instant t) {
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lock(mu_);
      if (actions_.empty() || actions_.begin()->first.first > t) {
        // For kNever the queue is drained and time stays at the last action run.
        if (t != kNever) now_ = std::max(now_, t);
        return;
      }
      auto it = actions_.begin();
      now_ = std::max(now_, it->first.first);
      action = std::move(it->second);
      actions_.erase(it);
    }
    // Runs with mu_ released, so an action may read the clock or schedule more; whatever it adds
    // up to t runs in this same call.
    action();
  }
}

void ManualClock::sleep_for(Duration d) {
  Instant target = deadline_after(*this, d);
  if (auto_) {
    advance_to(target);
    return;
  }
  while (now() < target) std::this_thread::sleep_for(kLook);
}

void ManualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) {
  if (auto_) {
    // Auto mode never blocks here: time jumps to the deadline or the next action, whichever is
    // earlier, and the caller must check its condition again.
    Instant target = std::min(deadline, next_action());
    if (target != kNever) {
      if (target <= now()) target = now();
      // Actions may need the caller's mutex, so it is released while they run.
      lock.unlock();
      advance_to(target);
      lock.lock();
      return;
    }
  }
  cv.wait_for(lock, kLook);
}

}  // namespace drive
