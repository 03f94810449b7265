// What one runner's status sink published, kept for the sync benchmark's
// thread to wait on: the last state and queue size, their time, and the
// last message and file error for failure reports. publish() is called on
// the runner thread; everything else on any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "drive/runner/status.h"

namespace drive::bench {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

class StatusBox {
 public:
  void publish(const NamespaceStatus& s) {
    std::lock_guard lock(mu_);
    ++seq_;
    at_ = SteadyClock::now();
    state_ = s.state;
    pending_ = s.pending;
    last_message_ = s.message;
    if (s.message) message_ = *s.message;
    if (!s.errors.empty()) error_ = s.errors.front().path + ": " + s.errors.front().message;
    cv_.notify_all();
  }

  std::uint64_t seq() const {
    std::lock_guard lock(mu_);
    return seq_;
  }

  // Waits for a status after `after` that is up to date with nothing pending
  // and for which `done` holds (tried at each such status, and every second
  // while the last one says so). The time of that status, or nothing once
  // `limit` has passed.
  std::optional<TimePoint> wait_done(std::uint64_t after, std::chrono::seconds limit, const std::function<bool()>& done) {
    const TimePoint end = SteadyClock::now() + limit;
    std::unique_lock lock(mu_);
    std::uint64_t checked = after;
    while (SteadyClock::now() < end) {
      cv_.wait_until(lock, std::min(end, SteadyClock::now() + std::chrono::seconds(1)), [&] { return seq_ > checked; });
      const bool fresh = seq_ > checked;
      checked = std::max(checked, seq_);
      if (seq_ <= after || state_ != SyncState::UpToDate || pending_ != 0) continue;
      const TimePoint at = fresh ? at_ : SteadyClock::now();
      lock.unlock();
      const bool ok = done();
      lock.lock();
      if (ok) return at;
    }
    return std::nullopt;
  }

  // Waits until nothing has been published for `quiet`, at most `limit`.
  bool wait_quiet(SteadyClock::duration quiet, SteadyClock::duration limit) {
    const TimePoint end = SteadyClock::now() + limit;
    std::unique_lock lock(mu_);
    while (SteadyClock::now() < end) {
      const std::uint64_t seen = seq_;
      if (!cv_.wait_for(lock, quiet, [&] { return seq_ != seen; })) return true;
    }
    return false;
  }

  // Waits until the last status's message (none: no message) satisfies
  // `want`; false once `limit` has passed.
  bool wait_message(const std::function<bool(const std::optional<std::string>&)>& want, std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return seq_ > 0 && want(last_message_); });
  }

  std::string describe() const {
    std::lock_guard lock(mu_);
    std::string out = "last status " + std::string(to_string(state_)) + ", pending " + std::to_string(pending_);
    if (!message_.empty()) out += ", message: " + message_;
    if (!error_.empty()) out += ", file error: " + error_;
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t seq_ = 0;
  TimePoint at_;
  SyncState state_ = SyncState::Starting;
  std::uint32_t pending_ = 0;
  std::string message_;  // the last one given, kept for failure reports
  std::optional<std::string> last_message_;
  std::string error_;
};

}  // namespace drive::bench
