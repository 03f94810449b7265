// Vault: keeps the one secret of the desktop session (the text of the
// stored session record, which it never reads, logs or shows) in the
// desktop keyring, and in the owner-only file session.json only while the
// keyring cannot take it.
//
// session.json: the whole file is the secret text, no newline added;
// replaced through session.tmp (mode 0600, flushed, renamed; see
// settings_file.h). It exists only while the keyring refuses or lacks the
// secret, and the next successful keyring write or load removes it.
//
// `storage` tells where the session lives now: keychain, file, or locked
// (the keyring refused the last read; `retry_due` says when to read again:
// 10 s after that read began).
//
// Load: a non-empty file copy wins; with a keychain it is moved into the
// keyring (set, read back equal, file deleted), else the file stays. No
// file copy: the keyring's secret (keychain), nothing on Unavailable
// (file), nothing on Refused (locked).
// Save: the keyring first (file deleted on success); any keyring failure
// falls back to the file silently; only file failures are returned.
// Clear: removes the keyring entry and the file, failures ignored.
//
// Thread-safety: every operation may be called from any thread; the two
// small locks (storage, last attempt) are never held across a keyring call
// or a file step. The vault does not serialise its operations: its owner
// does (session_manager.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/session/clocks.h"
#include "desktop/session/secret_store.h"
#include "desktop/settings/settings_file.h"
#include "drive/core/result.h"

namespace drive::desktop {

enum class Storage : std::uint8_t { Keychain = 0, File = 1, Locked = 2 };

// "keychain", "file", "locked".
std::string_view to_string(Storage storage);

class Vault {
 public:
  // The keyring entry of `account` (the API base URL) and the fallback file
  // `path`. When the keyring cannot be reached (no session bus), writes one
  // line to standard error, "keychain unavailable, keeping the session in a
  // file: " and the failure's debug form, and keeps the session in the file
  // from then on. Touches neither the keyring's content nor the file.
  static std::unique_ptr<Vault> open(const std::string& account, std::filesystem::path path,
                                     SteadyClock steady = system_steady_clock());

  // Over a given back end (nullptr: none, as after a failed open). Tests.
  Vault(std::unique_ptr<SecretStore> keychain, std::filesystem::path path, SteadyClock steady,
        SettingsFs& fs = SettingsFs::system());

  std::optional<std::string> load();
  // Error::Io when the keyring could not take the secret and the file
  // could not be written either.
  Status save(const std::string& secret);
  void clear();
  bool retry_due() const;
  Storage storage() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  void set_storage(Storage storage);

  std::filesystem::path path_;
  std::unique_ptr<SecretStore> keychain_;
  SteadyClock steady_;
  SettingsFs& fs_;
  mutable std::mutex storage_mutex_;
  Storage storage_;
  mutable std::mutex attempt_mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_attempt_;
};

}  // namespace drive::desktop
