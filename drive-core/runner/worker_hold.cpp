/*
 * Owns a worker thread along with the means to wake it, ask it to stop and see whether it has
 * finished. Destroying or overwriting a hold signals the worker and detaches it; only stop() waits
 * for it.
 */
#include "drive/runner/worker_hold.h"

#include <utility>

namespace drive::runner::detail {

WorkerHold::WorkerHold(WakeSender sender, StopFlag stop, std::thread thread,
                       std::shared_ptr<const std::atomic<bool>> finished)
    : sender_(std::move(sender)), stop_(std::move(stop)), thread_(std::move(thread)), finished_(std::move(finished)) {}

WorkerHold::WorkerHold(WorkerHold&& other) noexcept
    : sender_(std::move(other.sender_)),
      stop_(std::move(other.stop_)),
      thread_(std::move(other.thread_)),
      finished_(std::move(other.finished_)) {
  // A moved-from optional still holds a value, so it is reset to make wake() return false here.
  other.sender_.reset();
}

WorkerHold& WorkerHold::operator=(WorkerHold&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would terminate the program.
    release();
    sender_ = std::move(other.sender_);
    other.sender_.reset();
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
    finished_ = std::move(other.finished_);
  }
  return *this;
}

WorkerHold::~WorkerHold() { release(); }

void WorkerHold::release() {
  signal_stop();
  if (thread_.joinable()) thread_.detach();
}

void WorkerHold::signal_stop() const {
  // Raised before the wake, so a worker roused by it finds the flag set.
  if (stop_) stop_->exchange(true);
  if (sender_) sender_->send(Wake::Shutdown);
}

bool WorkerHold::wake(Wake wake) const { return sender_ && sender_->send(wake); }

WakeSender WorkerHold::sender() const { return *sender_; }

bool WorkerHold::is_finished() const {
  if (!thread_.joinable()) return true;
  return finished_ && finished_->load();
}

bool WorkerHold::stop() {
  signal_stop();
  if (!thread_.joinable()) return false;
  thread_.join();
  return true;
}

}  // namespace drive::runner::detail
