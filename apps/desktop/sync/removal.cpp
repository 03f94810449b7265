// Finishing a drive's removal on "sync-remove" once its runner reports the
// local copy cleared, and the lookups of the folder to open for a drive.
#include "sync/drive_steps.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

void SyncManager::finish_removal(const std::string& ns) {
  const auto user = user_id();
  if (!user) return;  // stays in `removing`
  const std::string server = session_->api_base();
  const bool still_removing = settings_.read([&](const folders::SyncConfig& config) {
    const auto* b = config.find(server, *user, ns);
    return b == nullptr || b->removing;
  });
  std::optional<folders::Binding> done;
  if (still_removing) {
    stop_runner(ns);
    if (auto found = identity(*user, ns); found.ok()) {
      auto finished = settings_.edit([&](folders::SyncConfig& config) {
        auto removed = sync::finish_removal(config, found->first, found->second, ns);
        (void)settings_.save(config);
        return removed;
      });
      if (finished.ok()) done = *finished;
    }
  }
  // A drive turned on again meanwhile keeps its new runner and status.
  if (done) mark_not_synced(*done);
  run_.end_removal(ns);
  // An attach skipped the drive while this ran: one that is on again (or
  // whose removal could not finish) gets its runner back now.
  if (!done) refresh();
  emit();
}

std::optional<std::string> SyncManager::synced_folder(const std::string& ns) const { return run_.folder(ns); }

fs::path SyncManager::folder_of(const std::optional<std::string>& ns) const {
  return run_.folder_of(ns).value_or(root_);
}

}  // namespace drive::sync
