// The runner's two clocks behind one interface, so that waits, debounces,
// back-offs and holds can be tested without sleeping: a monotonic clock for
// intervals (Instant, Duration) and the wall clock for hold times and stamps
// (milliseconds since the epoch, like now_ms).
//
// Clock::system() is the real one. ManualClock is the test clock: time moves
// only when told. All members of both are safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace drive {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;

// Used as "no deadline".
inline constexpr Instant kNever = Instant::max();

class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wall_ms() const = 0;
  virtual void sleep_for(Duration d) = 0;
  // Waits on `cv` (with `lock` held on entry and on return) until it is
  // notified or `deadline` passes by this clock. May return early for any
  // reason: callers re-check their condition and the time.
  virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) = 0;

  // The process-wide real clock.
  static std::shared_ptr<Clock> system();
};

// "now + d" that does not overflow: a huge `d` gives kNever.
Instant deadline_after(const Clock& clock, Duration d);

// A clock that moves only through advance() and set_wall(), plus timed
// actions (schedule) that run when the clock passes their time, in time
// order, on the thread that moves the clock, with no lock of the clock held.
//
// Waits: without auto-advance, wait_until and sleep_for look again every
// millisecond of real time, so another thread advancing the clock releases
// them. With auto-advance, a wait jumps the clock to the earlier of its
// deadline and the next scheduled action, which makes a single waiting
// thread and its scheduled senders run as a deterministic simulation; a wait
// with no deadline and nothing scheduled falls back to real 1 ms looks.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(bool auto_advance = false, std::int64_t wall_ms = 1'700'000'000'000);

  Instant now() const override;
  std::int64_t wall_ms() const override;
  void sleep_for(Duration d) override;
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override;

  // Moves both clocks forward by `d`, running the actions due on the way.
  void advance(Duration d);
  // Moves to `t` (never backwards).
  void advance_to(Instant t);
  void set_wall(std::int64_t ms);
  // Runs `action` when the clock reaches `at` (at once on the next move when
  // `at` has passed). Actions of equal time run in scheduling order.
  void schedule(Instant at, std::function<void()> action);
  // Time since the clock was made.
  Duration elapsed() const;
  Instant start() const { return start_; }

 private:
  // The earliest scheduled time, or kNever.
  Instant next_action() const;

  const bool auto_;
  const Instant start_;
  mutable std::mutex mu_;
  Instant now_;
  // wall_ms() = wall_base_ + the milliseconds since start_.
  std::int64_t wall_base_;
  std::uint64_t seq_ = 0;
  std::map<std::pair<Instant, std::uint64_t>, std::function<void()>> actions_;
};

}  // namespace drive
