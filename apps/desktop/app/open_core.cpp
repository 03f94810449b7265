/*
 * Finds the data and home directories, then creates the session, sync, updater, overlay and alert
 * services and joins them through callbacks, all held by one CoreState. What can be returned as a
 * failure is settled before the first service is created. The callbacks that reach sync or the
 * updater from here hold weak pointers, so they do not keep those objects alive and do nothing
 * once they are gone. The session's callbacks are set before sync can start.
 */
#include "app/open_core.h"

#include <pwd.h>
#include <unistd.h>

#include "app/command_rows.h"
#include "app/environment.h"
#include "app/session_seam.h"
#include "desktop/session/vault.h"
#include "drive/core/owner_only.h"
#include "drive/core/thread.h"
#include "drive/wipe/marker.h"
#include "desktop/shell/panic.h"

namespace drive::app {

Result<std::filesystem::path> home_dir() {
  auto home = environment("HOME");
  if (home && !home->empty()) return std::filesystem::path(*home);
  // With HOME unset or empty, the user database supplies the directory; an empty entry there
  // counts as none.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0')
    return std::filesystem::path(pw->pw_dir);
  return Error::not_found("unknown path");
}

Result<std::filesystem::path> data_dir() {
  auto xdg = environment("XDG_DATA_HOME");
  // Only an absolute path is taken, since a relative one would change with the working directory:
  // /srv/data gives a folder below it, while data falls back to .local/share in the home
  // directory.
  if (xdg && !xdg->empty() && xdg->front() == '/') return std::filesystem::path(*xdg) / kAppId;
  auto home = home_dir();
  if (!home) return home.error();
  return *home / ".local" / "share" / kAppId;
}

Result<std::shared_ptr<CoreState>> open_core(std::shared_ptr<sync::AppHandle> app, const std::string& version,
                                             sync::Starters starters, update::Restart restart,
                                             const std::string& update_key, ActionSeams actions) {
  auto dir = data_dir();
  if (!dir) return dir.error();
  DRIVE_TRY(make_owner_only_dirs(*dir));
  auto home = home_dir();
  if (!home) return home.error();

  const std::string api = api_base_url();
  auto state = std::make_shared<CoreState>();
  state->data_dir = *dir;
  state->session = desktop::SessionManager::load(desktop::Vault::open(api, *dir / "session.json"), *dir, api, version);
  state->sync = sync::SyncManager::create(app, *dir, *home, std::make_shared<SessionSeam>(state->session),
                                          std::move(starters));
  std::weak_ptr<sync::SyncManager> weak = state->sync;
  state->session->on_signed_out([weak](const std::string& reason) {
    auto sync = weak.lock();
    if (!sync) return;
    // The session is ended on a thread of its own, so the caller reporting the sign-out does not
    // wait for it. The thread holds a strong pointer, which keeps the sync manager alive until
    // session_ended returns.
    auto ending = start_thread("sync-signed-out",
                                       [sync, reason] { shell::run_guarded([&] { sync->session_ended(reason); }); });
    if (!ending) shell::panic("failed to spawn thread");
    ending->detach();
  });
  state->prefs = desktop::Prefs::load(*dir / "preferences.json");
  update::UpdaterSeams seams;
  // The result is dropped on purpose: an event that cannot be sent does not become an error of the
  // updater.
  seams.emit = [app](const std::string& event, const json::Json& payload) { (void)app->emit(event, payload); };
  seams.restart = std::move(restart);
  state->updater = update::Updater::create({api, version, update_key, state->data_dir / "update"}, state->prefs,
                                           update::sync_control(state->sync), std::move(seams));
  std::weak_ptr<update::Updater> updater = state->updater;
  state->session->on_update_required([updater] {
    if (auto u = updater.lock()) u->check_soon();
  });
  // The marker is checked first, so a pending wipe wins over a stored session and sync is not
  // started here. With neither, sync stays idle.
  if (WipeMarker::load(state->session->data_dir())) {
    state->sync->wipe();
  } else if (state->session->retry_locked()) {
    state->sync->start();
  }
  // This has to come before the provider's on_action below, which moves actions away.
  state->overlays = overlay::OverlayServer::create(state->sync->overlays(), state->sync->overlays_enabled(),
                                                   overlay_actions(weak, actions));
  state->overlays->start_relay();
  state->sync->provider()->on_materialized([weak](const std::string&) {
    if (auto sync = weak.lock()) sync->enforce_cache();
  });
  state->sync->provider()->on_action(provider_actions(weak, std::move(actions)));
  state->alerts = std::make_shared<alerts::Alerts>(app, std::make_shared<alerts::DesktopNotifier>());
  state->alerts->attach([weak] {
    auto sync = weak.lock();
    // Once the sync manager is gone, the alerts get default switches.
    return sync ? sync->notifications() : folders::Switches{};
  });
  return state;
}

}  // namespace drive::app
