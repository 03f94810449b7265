// SyncSettings: the in-memory "sync.json" (folders::SyncConfig) under its one
// lock, the configuration lock, and its account-wide switches: pause, limits,
// overlays, notifications, new team drives, the streaming cache limit, the
// notices and the first-run setup.
//
// Every setter changes the record and writes the file under the lock; after a
// failed write the change stays in memory for the next save (the limits
// excepted: they change only once written). A write is refused with
// Error::io EPERM while the file found at construction could be neither used
// nor set aside.
//
// A leaf: it calls no other part of the sync manager. The functions given to
// `read` and `edit` run under the lock and may call `save` and nothing else
// of the sync manager. Any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/folders/sync_config.h"

namespace drive::sync {

class SyncSettings {
 public:
  // Loads the file at `path` and writes it straight back; never fails.
  SyncSettings(std::filesystem::path path, const std::filesystem::path& root);

  // A copy of the record.
  folders::SyncConfig copy() const;
  template <class F>
  decltype(auto) read(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(std::as_const(config_));
  }
  template <class F>
  decltype(auto) edit(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(config_);
  }
  // Writes `config` to the file. Reads only what construction fixed and takes
  // no lock: for use inside `edit`.
  Status save(const folders::SyncConfig& config) const;
  // Why the file found at construction could not be used, for the status.
  const std::optional<std::string>& problem() const { return problem_; }

  bool paused() const;
  // The write's failure is dropped: the switch holds in memory regardless.
  void set_paused(bool paused);
  // Set through `edit`, with the limiter (SyncManager::set_limits).
  Limits limits() const;
  Status set_new_team_drives(bool enabled);
  folders::Switches notifications() const;
  Status set_notifications(const folders::Switches& switches);
  bool overlays() const;
  Status set_overlays(bool enabled);
  std::optional<std::int64_t> stream_cache_limit() const;
  // Error::InvalidValue "cache limit" below 0.
  Status set_stream_cache(std::optional<std::int64_t> limit);
  // Drops the notices of `namespaces` (all without) of `user` on `server`;
  // none without a user.
  Status dismiss(const std::string& server, const std::optional<std::string>& user,
                 const std::optional<std::vector<std::string>>& namespaces);
  Status finish_setup(const std::string& server, const std::string& user);

 private:
  std::filesystem::path path_;
  // Fixed at construction: whether the file may be written, and why not.
  bool writable_ = true;
  std::optional<std::string> problem_;
  mutable std::mutex mu_;
  folders::SyncConfig config_;
};

}  // namespace drive::sync
