// CoreState: what every command and handler reaches, built once by
// open_core and registered as managed state, never replaced. Lifecycle:
// the two shutdown flags, registered before setup.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "desktop/alerts/alerts.h"
#include "desktop/session/prefs.h"
#include "desktop/session/session_manager.h"
#include "desktop/overlay/overlay_server.h"
#include "desktop/sync/sync_manager.h"
#include "desktop/update/updater.h"

namespace drive::app {

struct CoreState {
  std::filesystem::path data_dir;
  std::shared_ptr<alerts::Alerts> alerts;
  std::shared_ptr<desktop::SessionManager> session;
  std::shared_ptr<sync::SyncManager> sync;
  std::shared_ptr<desktop::Prefs> prefs;
  std::shared_ptr<update::Updater> updater;
  // File-manager badge events; nothing subscribes on this desktop.
  std::shared_ptr<overlay::OverlayServer> overlays;
};

struct Lifecycle {
  // Set once by quit; closing the window then really closes it.
  std::atomic<bool> quitting{false};
  // Set by the quit worker just before it asks to exit; until then every
  // exit request is cancelled and becomes quit.
  std::atomic<bool> exiting{false};
};

}  // namespace drive::app
