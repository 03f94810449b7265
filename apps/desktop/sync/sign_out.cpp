// The end of a session: stopping all sync, telling the page, and on a wipe
// ordered by the service starting "device-wipe" (DeviceWipe does the work).
#include "sync/sync_manager.h"

namespace drive::sync {

namespace {

SyncReason stop_reason_for(const std::string& reason) {
  if (reason == "account_suspended") return SyncReason::AccountSuspended;
  if (reason == "device_wipe") return SyncReason::DeviceWiped;
  return SyncReason::DeviceRevoked;
}

}  // namespace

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
