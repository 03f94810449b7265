// The fault controls and counters of the service: scripted faults queued per
// endpoint (each used by one request, oldest first), the block faults (lost
// uploads, corrupted downloads) and the request, connection and byte
// counters. Thread-safe; independent of the state lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "fake_service/controls.h"

namespace drive::fake {

class Faults {
 public:
  void inject(Endpoint endpoint, const Fault& fault, int times);
  void clear();
  // The next scripted fault of the endpoint, used up by this call.
  std::optional<Fault> take(Endpoint endpoint);

  void lose_next_puts(int count) { lost_puts_ = count; }
  void corrupt_next_gets(int count) { corrupt_gets_ = count; }
  bool take_lost_put() { return take_one(lost_puts_); }
  bool take_corrupt_get() { return take_one(corrupt_gets_); }

  void count_connection() { ++connections_; }
  void count_request(Endpoint endpoint) { ++requests_[static_cast<std::size_t>(endpoint)]; }
  void count_received(std::uint64_t bytes) { received_ += bytes; }
  void count_sent(std::uint64_t bytes) { sent_ += bytes; }
  Counters counters() const;

 private:
  static bool take_one(std::atomic<int>& budget);

  std::mutex mutex_;
  std::array<std::deque<Fault>, kEndpointCount> queued_;
  std::atomic<int> lost_puts_{0};
  std::atomic<int> corrupt_gets_{0};
  std::atomic<std::uint64_t> connections_{0};
  std::array<std::atomic<std::uint64_t>, kEndpointCount> requests_{};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> sent_{0};
};

}  // namespace drive::fake
