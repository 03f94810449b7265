// Prefs: owner of preferences.json (format in preferences.h) and of the
// authoritative copy in memory.
//
// load: a missing, unreadable or invalid file gives the defaults; an
// installId that does not read as a UUID (the empty default included) is
// replaced by a new version-7 id and the file saved; a valid file is not
// rewritten. Never fails.
// update: applies one change, saves, returns the changed record.
// Saving writes the whole file through preferences.tmp, flushed to disk
// before the rename (so a power loss cannot leave it empty); every failure
// is silent and the value in memory stays.
//
// Threads: get from any thread; load and update from one thread at a time
// (the main thread): the lock guards only the record, and saves are not
// serialised.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <variant>

#include "desktop/session/preferences.h"
#include "desktop/settings/settings_file.h"

namespace drive::desktop {

struct SetChannel {
  Channel channel;
};
struct LoginDefaulted {};
using PrefsChange = std::variant<SetChannel, LoginDefaulted>;

class Prefs {
 public:
  static std::shared_ptr<Prefs> load(std::filesystem::path path, SettingsFs& fs = SettingsFs::system());

  Preferences get() const;
  Preferences update(const PrefsChange& change);

  Prefs(std::filesystem::path path, Preferences preferences, SettingsFs& fs);

 private:
  void save() const;

  const std::filesystem::path path_;
  SettingsFs& fs_;
  mutable std::mutex mutex_;
  Preferences preferences_;
};

}  // namespace drive::desktop
