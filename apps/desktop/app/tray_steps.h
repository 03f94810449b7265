// The tray on the shell: setup's tray and application-menu steps, the
// refresh that the sync manager's and the updater's listeners run, and the
// tray menu's actions.
//
// install_tray (main thread, setup): registers the Tray, puts the icon up
// (drawn "syncing", no menu or tooltip until the page's labels arrive),
// registers it as managed state, then the listeners in this order: the
// refresh for statuses and for update phases, then the alert hub's status
// and update listeners (so the tray shows a change before the alert about
// it), and refreshes once. Its one failure is the icon's; no listener is
// registered then.
// refresh_tray: any thread, also inside the listener lists; reads a fresh
// status and the ready version, then lets the Tray decide. Does nothing
// before CoreState, the Tray and the icon are registered.
// on_menu: main thread, the id of the item activated.
// install_app_menu (main thread, setup after install_tray): registers the
// AppMenu and an update listener that does nothing.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "drive/core/result.h"
#include "desktop/shell/shell.h"
#include "desktop/tray/labels.h"

namespace drive::app {

Status install_tray(shell::Shell& shell);
void refresh_tray(shell::Shell& shell);
void on_menu(shell::Shell& shell, const std::string& id);

// The application menu's copy of the last labels; nothing is shown.
class AppMenu {
 public:
  void set_labels(const tray::TrayLabels& labels);
  std::optional<tray::TrayLabels> labels() const;

 private:
  mutable std::mutex mutex_;
  std::optional<tray::TrayLabels> labels_;
};

Status install_app_menu(shell::Shell& shell);

}  // namespace drive::app
