/*
 * Keeps the preferences in memory behind a mutex and writes the whole record to disk after a
 * change. Loading starts from defaults, takes over what the file holds if it parses, and makes
 * sure there is a usable install id.
 */
#include "desktop/session/prefs.h"

namespace drive::desktop {

namespace fs = std::filesystem;

Prefs::Prefs(fs::path path, Preferences preferences, SettingsFs& fs)
    : path_(std::move(path)), fs_(fs), preferences_(std::move(preferences)) {}

std::shared_ptr<Prefs> Prefs::load(fs::path path, SettingsFs& fs) {
  Preferences read;
  if (auto text = read_whole(path, fs)) {
    if (auto parsed = json::read<Preferences>(*text)) read = std::move(parsed).value();
  }
  // Defaults have no valid id, so an unreadable or invalid file is rewritten too; a file with a
  // good id is left untouched.
  const bool fresh_id = !reads_as_uuid(read.install_id);
  if (fresh_id) read.install_id = ids::format(ids::generate());
  auto prefs = std::make_shared<Prefs>(std::move(path), std::move(read), fs);
  if (fresh_id) prefs->save();
  return prefs;
}

Preferences Prefs::get() const {
  std::lock_guard lock(mutex_);
  return preferences_;
}

Preferences Prefs::update(const PrefsChange& change) {
  Preferences changed;
  {
    std::lock_guard lock(mutex_);
    if (const auto* set = std::get_if<SetChannel>(&change)) {
      preferences_.channel = set->channel;
    } else {
      preferences_.launch_at_login_defaulted = true;
    }
    changed = preferences_;
  }
  // Comes after the locked block because save() takes the same mutex through get().
  save();
  return changed;
}

void Prefs::save() const {
  auto text = pretty(get());
  // A failed write is dropped, leaving memory ahead of the file until a later save succeeds.
  if (text) (void)replace(path_, *text, fs_);
}

}  // namespace drive::desktop
