#include "drive/runner/runner_handle.h"

namespace drive {

RunnerHandle::RunnerHandle(WakeSender sender, StopFlag stop, std::thread thread,
                           std::shared_ptr<detail::ExitSlot> slot)
    : sender_(std::move(sender)), stop_(std::move(stop)), thread_(std::move(thread)), slot_(std::move(slot)) {}

RunnerHandle& RunnerHandle::operator=(RunnerHandle&& other) noexcept {
  if (this != &other) {
    signal_stop();
    if (thread_.joinable()) thread_.detach();
    sender_ = std::move(other.sender_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

RunnerHandle::~RunnerHandle() {
  signal_stop();
  if (thread_.joinable()) thread_.detach();
}

void RunnerHandle::signal_stop() const {
  // The flag first: a runner busy in a cycle may not read the channel again.
  if (stop_) stop_->exchange(true);
  if (sender_) sender_->send(Wake::Shutdown);
}

bool RunnerHandle::wake(Wake wake) const { return sender_ && sender_->send(wake); }

WakeSender RunnerHandle::sender() const { return *sender_; }

bool RunnerHandle::is_finished() const {
  if (!thread_.joinable()) return true;
  return slot_ && slot_->finished.load();
}

std::optional<Exit> RunnerHandle::stop() && {
  signal_stop();
  if (!thread_.joinable()) return std::nullopt;
  thread_.join();
  return slot_ ? slot_->exit : std::nullopt;
}

namespace runner::detail {

void abandon(const StopFlag& stop) { stop->exchange(true); }

}  // namespace runner::detail

}  // namespace drive
