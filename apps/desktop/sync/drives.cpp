// The drive list for the page and the account-wide switches kept in
// "sync.json". A setter changes the record in memory, writes the file under
// the configuration lock, and on success does its follow-up; after a failed
// write the change stays in memory for the next save.
#include "drive/core/utf8.h"
#include "drive/runner/runner_config.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

DrivesView SyncManager::drives() const {
  const std::string user = user_id().value_or(std::string());
  const std::string server = session_->api_base();
  const std::map<std::string, NamespaceStatus> statuses = run_.statuses();
  DrivesView view;
  settings_.read([&](const folders::SyncConfig& config) {
    for (const auto& b : config.bindings) {
      if (user.empty() || b.server != server || b.account != user) continue;
      DriveState d;
      d.namespace_id = b.namespace_id;
      d.organization_id = b.organization_id;
      d.kind = b.kind;
      d.drive_name = b.drive_name;
      d.folder = lossy_utf8(b.folder.native());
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
    view.set_up = !user.empty() && config.is_set_up(server, user);
    view.sync_new_team_drives = config.sync_new_team_drives;
  });
  view.base = lossy_utf8(root_.native());
  return view;
}

Status SyncManager::dismiss(const std::optional<std::vector<std::string>>& namespaces) {
  DRIVE_TRY(settings_.dismiss(session_->api_base(), user_id(), namespaces));
  emit();
  return ok();
}

Status SyncManager::finish_setup() {
  const auto user = user_id();
  if (!user) return Error::signed_out("no session");
  DRIVE_TRY(settings_.finish_setup(session_->api_base(), *user));
  refresh();
  emit();
  return ok();
}

Status SyncManager::set_new_team_drives(bool enabled) {
  DRIVE_TRY(settings_.set_new_team_drives(enabled));
  emit();
  return ok();
}

folders::Switches SyncManager::notifications() const { return settings_.notifications(); }

Status SyncManager::set_notifications(const folders::Switches& switches) {
  return settings_.set_notifications(switches);
}

Status SyncManager::set_overlays(bool enabled) { return settings_.set_overlays(enabled); }

bool SyncManager::overlays_enabled() const { return settings_.overlays(); }

}  // namespace drive::sync
