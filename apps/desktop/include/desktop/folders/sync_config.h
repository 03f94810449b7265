// SyncConfig: the desktop's own record of how it syncs, kept in "sync.json"
// in the application data directory (the file format is described at the top
// of sync_config.cpp). Bindings tie each drive to one folder under the sync
// root; naming.h decides those folders' names.
//
// Plain values with no lock of their own: the sync manager holds the one
// in-memory record under its configuration mutex and saves after every
// change. None of the binding operations writes the file or creates folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/settings/settings_file.h"
#include "drive/core/json.h"
#include "drive/core/result.h"
#include "drive/http/bandwidth.h"

namespace drive::folders {

// The desktop alert switches; a missing member reads as true.
struct Switches {
  bool conflicts = true;
  bool errors = true;
  bool quota = true;
  bool updates = true;
  bool server = true;
  friend bool operator==(const Switches&, const Switches&) = default;
};

// The one reader of Switches ("sync.json" and the page's argument): an
// object of the five named booleans (other names skipped, a known name that
// is not a boolean fails), or an array of up to five booleans in member
// order, missing ones true. Written as the object of all five, in order.
Switches drive_read(const json::Json& j, std::type_identity<Switches>);
void to_json(json::Json& j, const Switches& switches);

// One drive bound to a local folder; ("server", "account", "namespace")
// identifies it.
struct Binding {
  std::string server;
  std::string account;
  std::string namespace_id;
  std::string organization_id;
  std::string kind = "personal";
  std::optional<std::string> drive_name;
  std::filesystem::path folder;
  bool enabled = true;
  bool kept = false;
  bool removing = false;
  bool notice = false;
  bool copy = false;
  std::optional<std::filesystem::path> copy_folder;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// An account that finished the first-run setup.
struct Account {
  std::string server;
  std::string account;
  friend bool operator==(const Account&, const Account&) = default;
};

// A switch between mirror and streaming mode that has not finished.
struct Migration {
  bool streaming = false;
  bool keep_copy = false;
  friend bool operator==(const Migration&, const Migration&) = default;
};

// What `bind` receives: the drive as the service lists it.
struct DriveDescription {
  std::string server;
  std::string account;
  std::string namespace_id;
  std::string organization_id;
  std::string organization_name;
  std::string kind;
  std::optional<std::string> drive_name;
};

struct SyncConfig {
  static constexpr std::uint32_t kVersion = 3;

  std::uint32_t version = kVersion;
  bool paused = false;
  Limits bandwidth;
  std::vector<Binding> bindings;
  bool sync_new_team_drives = true;
  std::vector<Account> set_up;
  bool overlays = true;
  Switches notifications;
  bool streaming = false;
  std::optional<std::int64_t> stream_cache_bytes;
  std::optional<Migration> migration;
  // Folders of bindings lost with an unusable file and bound anew since:
  // nothing syncs them, but the device wipe still deletes them.
  std::vector<std::filesystem::path> retired;

  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;

  struct Loaded;
  // Never fails: a missing file gives the defaults. A file that exists but
  // cannot be used (unreadable, not a regular file, not a valid record, a
  // binding folder outside `root`) is renamed to "sync.invalid" (replacing
  // an older one) and the record is taken from the last good copy
  // "sync.bak" beside it, or is the defaults when there is none. When that
  // rename fails, `may_save` is false so that the caller does not write
  // over it. The folders that the set-aside file still names and the record
  // does not bind are added to `retired`. Reads never wait on a FIFO.
  static Loaded load(const std::filesystem::path& path, const std::filesystem::path& root,
                     desktop::SettingsFs& fs = desktop::SettingsFs::system());
  // Creates the folder, writes the last good copy "sync.bak" and then the
  // file itself, each through "sync.tmp" flushed before its rename
  // (desktop::replace), then flushes the folder; folder and files are the
  // user's alone (0700, 0600). Error::Serialization "path contains invalid
  // UTF-8 characters" (nothing written) for a folder that is not UTF-8;
  // Error::Io otherwise.
  Status save(const std::filesystem::path& path, desktop::SettingsFs& fs = desktop::SettingsFs::system()) const;
  // The pretty-printed file content.
  Result<std::string> encode() const;
  // Upgrade of files of version 2 or less; later versions stay as read.
  void migrate();
  // Adds to `retired` each of `folders` that no binding names and that is
  // not there yet.
  void retire(const std::vector<std::filesystem::path>& folders);

  // --- bindings (bindings.cpp) ---
  // The drive's binding, existing or new; `created` tells which.
  Binding bind(const std::filesystem::path& root, const DriveDescription& drive, bool* created = nullptr);
  // The first free folder for `base` under `root`, disregarding the
  // bindings whose folder is `disregard`.
  std::filesystem::path free_folder(const std::filesystem::path& root, const std::string& base,
                                    const std::optional<std::filesystem::path>& disregard = std::nullopt) const;
  std::optional<Binding> turn_on(const std::filesystem::path& root, const std::string& server,
                                 const std::string& account, const std::string& ns);
  std::optional<Binding> turn_off(const std::string& server, const std::string& account, const std::string& ns,
                                  bool discard);
  void release(const std::string& server, const std::string& account, const std::string& ns);
  bool dismiss(const std::string& server, const std::string& account,
               const std::optional<std::vector<std::string>>& namespaces);
  void finish_setup(const std::string& server, const std::string& account);
  bool is_set_up(const std::string& server, const std::string& account) const;
  const Binding* find(const std::string& server, const std::string& account, const std::string& ns) const;
};

struct SyncConfig::Loaded {
  SyncConfig config;
  bool may_save = true;
  // For the status: the file found could not be used, and either no good
  // copy was kept (the defaults are used) or it could not be set aside.
  std::optional<std::string> problem;
};

}  // namespace drive::folders
