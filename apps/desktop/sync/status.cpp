// The status snapshot; StatusFeed publishes it.
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

// Run state, settings and speeds are read one after another, not under one common lock, so a
// change in between may show in one part and not yet in another.
SyncStatus SyncManager::status() const {
  SyncStatus s;
  RunSnapshot run = run_.snapshot();
  s.namespaces = std::move(run.namespaces);
  const std::optional<SyncReason> stop_reason = run.stop_reason;
  s.message = std::move(run.attach_error);
  s.paused = paused();
  std::tie(s.state, s.reason) = overall(s.namespaces, stop_reason, s.paused);
  const auto account = session_->account();
  // After a stop with a reason, or without an account, notices stay empty and `setup_needed` stays
  // false.
  if (account && !account->user_id.empty() && !stop_reason) {
    const std::string server = session_->api_base();
    settings_.read([&](const folders::SyncConfig& config) {
      bool any = false;
      for (const auto& b : config.bindings) {
        if (b.server != server || b.account != account->user_id) continue;
        // Set before the notice check: a binding without a notice still makes setup needed, while
        // an account with no binding here needs none.
        any = true;
        if (!b.notice) continue;
        NewDriveNotice n;
        n.namespace_id = b.namespace_id;
        for (const auto& st : s.namespaces)
          if (st.namespace_id.to_string() == b.namespace_id) n.organization_name = st.organization_name;
        n.drive_name = b.drive_name;
        n.syncing = b.enabled;
        s.new_drives.push_back(std::move(n));
      }
      s.setup_needed = any && !config.is_set_up(server, account->user_id);
    });
  }
  settings_.read([&](const folders::SyncConfig& config) {
    s.streaming = config.streaming;
    // Without a migration this stays null, which is not the same as false.
    if (config.migration) s.migrating = config.migration->streaming;
  });
  // An attach error comes first; a settings problem only fills the gap.
  if (!s.message) s.message = settings_.problem();
  for (const auto& ns : run_.status_keys()) s.speeds[ns] = bandwidth_->speed(ns);
  return s;
}

void SyncManager::emit() { feed_.emit(); }

void SyncManager::on_status(StatusListener listener) { feed_.on_status(std::move(listener)); }

void SyncManager::report(const std::string& code) { report_native(*app_, code); }

}  // namespace drive::sync
