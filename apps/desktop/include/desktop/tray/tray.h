// Tray: what the tray last received and showed, under one lock: the page's
// labels, the view last given to the icon and the kind last drawn.
//
// `refresh` decides under the lock, from the caller's own status snapshot,
// whether to redraw (the kind changed) and whether to rebuild menu and
// tooltip (labels present and the view changed), records the new kind and
// view, and hands the changes to the icon before it lets the lock go, so
// refreshes on different threads reach the icon in the order they were
// recorded. The icon applies them on the main loop; nothing here waits for
// it, so a refresh may run inside the sync manager's or the updater's
// listener lists. Any thread; never fails.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "desktop/sync/sync_status.h"
#include "desktop/tray/labels.h"
#include "desktop/tray/tray_icon.h"
#include "desktop/tray/view.h"

namespace drive::tray {

class Tray {
 public:
  // `icon` null: the icon is gone and nothing happens.
  void refresh(TrayIcon* icon, const sync::SyncStatus& status, const std::optional<std::string>& ready);
  // Labels equal to the stored ones change nothing (false). Others replace
  // them and drop the view, so that the refresh that follows rebuilds.
  bool set_labels(TrayIcon* icon, TrayLabels labels, const sync::SyncStatus& status,
                  const std::optional<std::string>& ready);

 private:
  std::mutex mutex_;
  std::optional<TrayLabels> labels_;
  std::optional<TrayView> view_;
  // What `view_` was built from; a status with the same inputs builds no view.
  std::optional<ViewInputs> inputs_;
  std::optional<icons::IconKind> kind_;
};

}  // namespace drive::tray
