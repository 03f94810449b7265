/*
 * Forwards waking, sender access and the finished check to hold_, and reads the runner's exit from
 * the shared slot only after hold_ reports a stop.
 */
#include "drive/runner/runner_handle.h"

namespace drive {

// The flag pointer aliases the slot, so holding it keeps the whole slot alive.
RunnerHandle::RunnerHandle(WakeSender sender, StopFlag stop, std::thread thread,
                           std::shared_ptr<detail::ExitSlot> slot)
    : hold_(std::move(sender), std::move(stop), std::move(thread),
            slot ? std::shared_ptr<const std::atomic<bool>>(slot, &slot->finished) : nullptr),
      slot_(std::move(slot)) {}

bool RunnerHandle::wake(Wake wake) const { return hold_.wake(wake); }

WakeSender RunnerHandle::sender() const { return hold_.sender(); }

bool RunnerHandle::is_finished() const { return hold_.is_finished(); }

std::optional<Exit> RunnerHandle::stop() && {
  if (!hold_.stop()) return std::nullopt;
  return slot_ ? slot_->exit : std::nullopt;
}

namespace runner::detail {

void abandon(const StopFlag& stop) { stop->exchange(true); }

}  // namespace runner::detail

}  // namespace drive
