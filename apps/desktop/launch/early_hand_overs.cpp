/*
 * Keeps messages that arrive before a target is set and replays them in arrival order once it is.
 */
#include "desktop/launch/early_hand_overs.h"

namespace drive::launch {

void EarlyHandOvers::deliver(HandOverMessage message) {
  std::lock_guard lock(mutex_);
  if (!target_) {
    kept_.push_back(std::move(message));
    return;
  }
  target_(message);
}

void EarlyHandOvers::open(Target target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
  // Replaying under the lock keeps a concurrent deliver from overtaking older messages.
  for (const auto& message : kept_) target_(message);
  kept_.clear();
}

}  // namespace drive::launch
