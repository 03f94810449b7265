// The end of a session: stopping all sync, telling the page, and on a wipe
// ordered by the service starting "device-wipe" (DeviceWipe does the work).
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

namespace {

// A sign-out's reason text and the runners' stop reason for it, both ways;
// any other reason stands for a revoked device.
struct SignOutCause {
  SyncReason reason;
  std::string_view text;
};
constexpr SignOutCause kSignOutCauses[] = {
    {SyncReason::AccountSuspended, "account_suspended"},
    {SyncReason::DeviceWiped, "device_wipe"},
};
constexpr SignOutCause kRevoked{SyncReason::DeviceRevoked, "device_revoked"};

}  // namespace

std::string sign_out_reason(const std::optional<SyncReason>& reason) {
  for (const SignOutCause& c : kSignOutCauses)
    if (reason == c.reason) return std::string(c.text);
  return std::string(kRevoked.text);
}

SyncReason stop_reason_for(std::string_view reason) {
  for (const SignOutCause& c : kSignOutCauses)
    if (reason == c.text) return c.reason;
  return kRevoked.reason;
}

void SyncManager::session_ended(const std::string& reason) {
  stop(stop_reason_for(reason));
  (void)app_->emit("session://signed-out", json::Json{{"reason", reason}});
  if (reason == "device_wipe") wipe();
}

void SyncManager::wipe() {
  if (!wipe_->claim()) return;
  auto self = shared_from_this();
  auto thread = starters_.thread("device-wipe", [self] {
    self->run_wipe();
    self->wipe_->release();
  });
  if (!thread.ok()) {
    wipe_->release();
    return;
  }
  thread->detach();
}

void SyncManager::run_wipe() { wipe_->run(); }

void SyncManager::remove_domains() { wipe_->remove_domains(); }

void SyncManager::disconnect_domains(const std::string& label) { wipe_->disconnect_domains(label); }

}  // namespace drive::sync
