// Watchdog: ends the test program with a message when a test has not
// finished within `limit` (a deadlock shows as a failure, not a hang). The
// limit is generous: it never decides a result on a slow machine, it only
// stops a program that would never end. Create on the test's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace drive::desktop::testing {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(120));
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace drive::desktop::testing
