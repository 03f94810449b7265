/*
 * Carries wakes from many senders to one receiver through an unbounded queue that they share by
 * shared_ptr. One mutex guards the messages, the count of live senders and the receiver flag.
 * Sending never waits for space, and fails once the receiver is gone; receiving reports a
 * disconnect once the queue is empty and the count is zero.
 */
#include "drive/runner/wake_channel.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace drive {
namespace detail {

struct WakeQueue {
  explicit WakeQueue(std::shared_ptr<Clock> c) : clock(std::move(c)) {}

  std::shared_ptr<Clock> clock;
  std::mutex mu;
  std::condition_variable ready;
  std::deque<Wake> messages;
  std::size_t senders = 0;
  bool receiver = true;
};

}  // namespace detail

namespace {

void add_sender(detail::WakeQueue* q) {
  if (q == nullptr) return;
  std::lock_guard lock(q->mu);
  ++q->senders;
}

}  // namespace

WakeSender::WakeSender(std::shared_ptr<detail::WakeQueue> queue) : queue_(std::move(queue)) { add_sender(queue_.get()); }

WakeSender::WakeSender(const WakeSender& other) : queue_(other.queue_) { add_sender(queue_.get()); }

WakeSender& WakeSender::operator=(const WakeSender& other) {
  if (this != &other) {
    // If both handles share a queue, other is still counted, so the count cannot touch zero
    // between release and add_sender.
    release();
    queue_ = other.queue_;
    add_sender(queue_.get());
  }
  return *this;
}

// The count stays as it is: the moved-from handle is left with a null queue_, and its release does
// nothing.
WakeSender::WakeSender(WakeSender&& other) noexcept : queue_(std::move(other.queue_)) {}

WakeSender& WakeSender::operator=(WakeSender&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

WakeSender::~WakeSender() { release(); }

void WakeSender::release() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mu);
    --queue_->senders;
  }
  // The receiver may be waiting to learn that the last sender is gone.
  queue_->ready.notify_all();
  // Dropped last, because this may be the final reference to the mutex and condition variable used
  // above.
  queue_.reset();
}

bool WakeSender::send(Wake wake) const {
  if (!queue_) return false;
  {
    std::lock_guard lock(queue_->mu);
    if (!queue_->receiver) return false;
    queue_->messages.push_back(wake);
  }
  queue_->ready.notify_all();
  return true;
}

WakeReceiver::WakeReceiver(std::shared_ptr<detail::WakeQueue> queue) : queue_(std::move(queue)) {}

WakeReceiver& WakeReceiver::operator=(WakeReceiver&& other) noexcept {
  if (this != &other) {
    if (queue_) {
      // This lock must end before queue_ is replaced below, which may destroy the mutex.
      std::lock_guard lock(queue_->mu);
      queue_->receiver = false;
      queue_->messages.clear();
    }
    queue_ = std::move(other.queue_);
  }
  return *this;
}

WakeReceiver::~WakeReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mu);
  queue_->receiver = false;
  queue_->messages.clear();
}

Clock& WakeReceiver::clock() const { return *queue_->clock; }

Receive WakeReceiver::try_recv() {
  std::lock_guard lock(queue_->mu);
  if (!queue_->messages.empty()) {
    Wake w = queue_->messages.front();
    queue_->messages.pop_front();
    return {Received::Message, w};
  }
  return {queue_->senders == 0 ? Received::Disconnected : Received::Empty, Wake::Remote};
}

Receive WakeReceiver::recv() { return recv_until(kNever); }

Receive WakeReceiver::recv_for(Duration timeout) { return recv_until(deadline_after(*queue_->clock, timeout)); }

Receive WakeReceiver::recv_until(Instant deadline) {
  detail::WakeQueue& q = *queue_;
  std::unique_lock lock(q.mu);
  for (;;) {
    // The order of checks matters: a queued message wins over a disconnect and over a deadline
    // already past. The loop also absorbs wakeups that brought nothing.
    if (!q.messages.empty()) {
      Wake w = q.messages.front();
      q.messages.pop_front();
      return {Received::Message, w};
    }
    if (q.senders == 0) return {Received::Disconnected, Wake::Remote};
    if (deadline != kNever && q.clock->now() >= deadline) return {Received::Timeout, Wake::Remote};
    q.clock->wait_until(q.ready, lock, deadline);
  }
}

std::pair<WakeSender, WakeReceiver> wake_channel(std::shared_ptr<Clock> clock) {
  auto queue = std::make_shared<detail::WakeQueue>(std::move(clock));
  // Building the sender raises the count from 0 to 1, so a new channel does not look disconnected.
  return {WakeSender(queue), WakeReceiver(queue)};
}

}  // namespace drive
