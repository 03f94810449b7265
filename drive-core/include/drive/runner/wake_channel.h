// The wake channel of one runner: an unbounded queue of Wake messages with
// any number of senders and one receiver.
//
// A send never blocks and fails (returns false) only when the receiver is
// gone. The receiver sees the channel disconnected once every sender is gone
// and the queue is empty; messages sent before that are still delivered, in
// order. Timed receives measure time on the channel's Clock, so a test clock
// drives them.
//
// Senders are copyable and may be used from any thread at once; the receiver
// is move-only and belongs to one thread.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "drive/core/clock.h"
#include "drive/runner/wake.h"

namespace drive {

namespace detail {
struct WakeQueue;
}

class WakeSender {
 public:
  WakeSender(const WakeSender& other);
  WakeSender& operator=(const WakeSender& other);
  WakeSender(WakeSender&& other) noexcept;
  WakeSender& operator=(WakeSender&& other) noexcept;
  ~WakeSender();

  // Queues the message; false when the receiver is gone.
  bool send(Wake wake) const;

 private:
  friend std::pair<WakeSender, class WakeReceiver> wake_channel(std::shared_ptr<Clock> clock);
  explicit WakeSender(std::shared_ptr<detail::WakeQueue> queue);
  void release();
  std::shared_ptr<detail::WakeQueue> queue_;
};

enum class Received : std::uint8_t {
  Message,
  Empty,         // try_recv only: nothing queued
  Timeout,       // recv_until / recv_for only
  Disconnected,  // every sender gone and nothing queued
};

struct Receive {
  Received status = Received::Empty;
  Wake wake = Wake::Remote;  // set when status is Message

  bool got() const { return status == Received::Message; }
};

class WakeReceiver {
 public:
  WakeReceiver(WakeReceiver&& other) noexcept = default;
  WakeReceiver& operator=(WakeReceiver&& other) noexcept;
  WakeReceiver(const WakeReceiver&) = delete;
  WakeReceiver& operator=(const WakeReceiver&) = delete;
  ~WakeReceiver();

  // Blocks until a message arrives (Message) or the channel disconnects.
  Receive recv();
  // Never blocks: Message, Empty or Disconnected.
  Receive try_recv();
  // Waits until `deadline` on the channel's clock: Message, Timeout or
  // Disconnected. kNever waits like recv().
  Receive recv_until(Instant deadline);
  Receive recv_for(Duration timeout);

  Clock& clock() const;

 private:
  friend std::pair<WakeSender, WakeReceiver> wake_channel(std::shared_ptr<Clock> clock);
  explicit WakeReceiver(std::shared_ptr<detail::WakeQueue> queue);
  std::shared_ptr<detail::WakeQueue> queue_;
};

// A new channel whose timed receives use `clock`.
std::pair<WakeSender, WakeReceiver> wake_channel(std::shared_ptr<Clock> clock = Clock::system());

}  // namespace drive
