// WakeTap: stands between a drive's folder watcher and its runner, counting
// the Wake::Local messages the watcher sends and passing every message on.
// Tests and benchmarks only. Destroy the watcher (which holds copies of the
// tap's sender) before the tap.
#pragma once

#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include "drive/runner/wake_channel.h"

namespace drive::sync {

class WakeTap {
 public:
  explicit WakeTap(WakeSender to) {
    auto channel = wake_channel();
    sender_.emplace(std::move(channel.first));
    thread_ = std::thread([this, rx = std::move(channel.second), to = std::move(to)]() mutable {
      for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
        if (r.wake == Wake::Local) ++wakes;
        if (r.wake == Wake::Remote) ++marks;
        (void)to.send(r.wake);
      }
    });
  }
  ~WakeTap() {
    sender_.reset();
    thread_.join();
  }
  WakeTap(const WakeTap&) = delete;
  WakeTap& operator=(const WakeTap&) = delete;

  // The watcher's end of the tap.
  WakeSender sender() const { return *sender_; }

  std::atomic<int> wakes{0};
  std::atomic<int> marks{0};  // Wake::Remote, which only a test sends here

 private:
  std::optional<WakeSender> sender_;
  std::thread thread_;
};

}  // namespace drive::sync
