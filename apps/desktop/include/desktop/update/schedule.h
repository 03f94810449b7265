// When the "updater" thread checks: `Timing::first` after start, then every
// `Timing::period` plus the per-installation delay after a check ended. The
// waits are interruptible, so that the schedule ends at once when stopped.
//
// install_delay: "-" removed from the installation id, the text from byte
// 24 on read as an unsigned 64-bit hexadecimal number (an optional leading
// "+", then one or more hex digits), modulo 1800 seconds; anything else
// (shorter id, a cut inside a multi-byte character, empty rest, another
// character, overflow) gives 0.
//
// ScheduleWait: `wait` from one thread, `stop` from any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

#include "drive/core/clock.h"

namespace drive::update {

struct Timing {
  Duration first = std::chrono::seconds(60);
  Duration period = std::chrono::seconds(21600);
};

std::chrono::seconds install_delay(std::string_view install_id);

class ScheduleWait {
 public:
  explicit ScheduleWait(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
  // Waits `d` by the clock; false once stopped.
  bool wait(Duration d);
  void stop();

 private:
  std::shared_ptr<Clock> clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace drive::update
