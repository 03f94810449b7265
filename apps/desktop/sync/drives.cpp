// The drive list for the page and the account-wide switches kept in
// "sync.json". A setter changes the record in memory, writes the file under
// the configuration lock, and on success does its follow-up; after a failed
// write the change stays in memory for the next save.
#include "drive/runner/runner_config.h"
#include "sync/sync_manager.h"

namespace drive::sync {

DrivesView SyncManager::drives() const {
  const std::string user = user_id().value_or(std::string());
  const std::string server = session_->api_base();
  std::map<std::string, NamespaceStatus> statuses;
  {
    std::lock_guard lock(inner_mu_);
    statuses = inner_.statuses;
  }
  DrivesView view;
  {
    std::lock_guard lock(config_mu_);
    for (const auto& b : config_.bindings) {
      if (user.empty() || b.server != server || b.account != user) continue;
      DriveState d;
      d.namespace_id = b.namespace_id;
      d.organization_id = b.organization_id;
      d.kind = b.kind;
      d.drive_name = b.drive_name;
      d.folder = runner::lossy_utf8(b.folder.native());
      d.enabled = b.enabled;
      d.kept = b.kept;
      d.removing = b.removing;
      d.notice = b.notice;
      if (auto it = statuses.find(b.namespace_id); it != statuses.end()) {
        d.organization_name = it->second.organization_name;
        d.uploads = it->second.uploads;
        d.pending = it->second.pending;
        d.excluded = it->second.excluded;
      }
      view.drives.push_back(std::move(d));
    }
    view.set_up = !user.empty() && config_.is_set_up(server, user);
    view.sync_new_team_drives = config_.sync_new_team_drives;
  }
  view.base = runner::lossy_utf8(root_.native());
  return view;
}

Status SyncManager::dismiss(const std::optional<std::vector<std::string>>& namespaces) {
  const std::string user = user_id().value_or(std::string());
  {
    std::lock_guard lock(config_mu_);
    if (!user.empty()) (void)config_.dismiss(session_->api_base(), user, namespaces);
    DRIVE_TRY(save_config(config_));
  }
  emit();
  return ok();
}

Status SyncManager::finish_setup() {
  const auto user = user_id();
  if (!user) return Error::signed_out("no session");
  {
    std::lock_guard lock(config_mu_);
    config_.finish_setup(session_->api_base(), *user);
    DRIVE_TRY(save_config(config_));
  }
  refresh();
  emit();
  return ok();
}

Status SyncManager::set_new_team_drives(bool enabled) {
  {
    std::lock_guard lock(config_mu_);
    config_.sync_new_team_drives = enabled;
    DRIVE_TRY(save_config(config_));
  }
  emit();
  return ok();
}

folders::Switches SyncManager::notifications() const {
  std::lock_guard lock(config_mu_);
  return config_.notifications;
}

Status SyncManager::set_notifications(const folders::Switches& switches) {
  std::lock_guard lock(config_mu_);
  config_.notifications = switches;
  return save_config(config_);
}

Status SyncManager::set_overlays(bool enabled) {
  std::lock_guard lock(config_mu_);
  config_.overlays = enabled;
  return save_config(config_);
}

bool SyncManager::overlays_enabled() const {
  std::lock_guard lock(config_mu_);
  return config_.overlays;
}

}  // namespace drive::sync
