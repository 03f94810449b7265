/*
 * Firing sets a flag and runs the registered Watch's callback, both under mu_, so a Watch made
 * before or after the fire is woken, until its destructor clears the callback.
 */
#include "drive/core/cancel.h"

#include <utility>

namespace drive {

void Cancel::fire() {
  std::lock_guard lock(mu_);
  fired_.store(true);
  if (wake_) wake_();
}

Cancel::Watch::Watch(Cancel* cancel, std::function<void()> wake) : cancel_(cancel) {
  if (cancel_ == nullptr) return;
  std::lock_guard lock(cancel_->mu_);
  cancel_->wake_ = std::move(wake);
  if (cancel_->fired_.load() && cancel_->wake_) cancel_->wake_();
}

Cancel::Watch::~Watch() {
  if (cancel_ == nullptr) return;
  std::lock_guard lock(cancel_->mu_);
  cancel_->wake_ = nullptr;
}

}  // namespace drive
