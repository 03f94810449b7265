// The configuration's load and its switches.
#include "desktop/sync/sync_settings.h"

#include <cerrno>

namespace drive::sync {

// Loads the file and saves the result straight back. The save's outcome is dropped, so a file that
// cannot be written does not keep the settings from being made. No lock is needed, as no other
// thread has the object yet.
SyncSettings::SyncSettings(std::filesystem::path path, const std::filesystem::path& root) : path_(std::move(path)) {
  auto loaded = folders::SyncConfig::load(path_, root);
  config_ = std::move(loaded.config);
  writable_ = loaded.may_save;
  problem_ = std::move(loaded.problem);
  (void)save(config_);
}

// Gives a copy, so the caller can read it at leisure without the lock; it does not follow later
// changes.
folders::SyncConfig SyncSettings::copy() const {
  std::lock_guard lock(mu_);
  return config_;
}

// Takes no lock itself, because the setters call it with mu_ held.
Status SyncSettings::save(const folders::SyncConfig& config) const {
  // An unusable file that could not be set aside is never written over.
  if (!writable_) return Error::io(EPERM, *problem_);
  return config.save(path_);
}

bool SyncSettings::paused() const {
  std::lock_guard lock(mu_);
  return config_.paused;
}

void SyncSettings::set_paused(bool paused) {
  std::lock_guard lock(mu_);
  // The pause holds for this run even if it cannot be saved.
  config_.paused = paused;
  (void)save(config_);
}

Limits SyncSettings::limits() const {
  std::lock_guard lock(mu_);
  return config_.bandwidth;
}

Status SyncSettings::set_new_team_drives(bool enabled) {
  std::lock_guard lock(mu_);
  // Set in memory before the save, so the value is in force even when the save's error is
  // returned.
  config_.sync_new_team_drives = enabled;
  return save(config_);
}

folders::Switches SyncSettings::notifications() const {
  std::lock_guard lock(mu_);
  return config_.notifications;
}

Status SyncSettings::set_notifications(const folders::Switches& switches) {
  std::lock_guard lock(mu_);
  config_.notifications = switches;
  return save(config_);
}

bool SyncSettings::overlays() const {
  std::lock_guard lock(mu_);
  return config_.overlays;
}

Status SyncSettings::set_overlays(bool enabled) {
  std::lock_guard lock(mu_);
  config_.overlays = enabled;
  return save(config_);
}

std::optional<std::int64_t> SyncSettings::stream_cache_limit() const {
  std::lock_guard lock(mu_);
  return config_.stream_cache_bytes;
}

Status SyncSettings::set_stream_cache(std::optional<std::int64_t> limit) {
  // Checked before anything changes. Zero is allowed, and an empty limit lifts the limit.
  if (limit && *limit < 0) return Error::invalid_value("cache limit");
  std::lock_guard lock(mu_);
  config_.stream_cache_bytes = limit;
  return save(config_);
}

Status SyncSettings::dismiss(const std::string& server, const std::optional<std::string>& user,
                             const std::optional<std::vector<std::string>>& namespaces) {
  std::lock_guard lock(mu_);
  // Without a user no notice is dismissed, but the config is still saved.
  if (user) (void)config_.dismiss(server, *user, namespaces);
  return save(config_);
}

Status SyncSettings::finish_setup(const std::string& server, const std::string& user) {
  std::lock_guard lock(mu_);
  config_.finish_setup(server, user);
  return save(config_);
}

}  // namespace drive::sync
