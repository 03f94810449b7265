/*
 * Builds the tray menu's entries from the current view and labels. The ids are what the menu
 * handler gets back, so a changed id must change there too; a folder line with id "7" becomes
 * "folder:7".
 */
#include "desktop/tray/menu.h"

namespace drive::tray {

std::vector<MenuItem> menu_items(const TrayView& view, const TrayLabels& labels) {
  const MenuItem separator{"", "", false};
  std::vector<MenuItem> items;
  // The status line is disabled: it informs and cannot be chosen.
  items.push_back({"status", view.status, false});
  for (const FolderLine& line : view.lines) items.push_back({"folder:" + line.id, line.label, true});
  items.push_back(separator);
  items.push_back(view.paused ? MenuItem{"resume", labels.resume, true} : MenuItem{"pause", labels.pause, true});
  items.push_back({"open-folder", labels.open_folder, true});
  items.push_back({"open-app", labels.open_app, true});
  items.push_back({"choose", labels.choose, true});
  // Conflicts and refusals have an entry only while the view carries a text for them.
  if (view.conflicts) items.push_back({"conflicts", *view.conflicts, true});
  if (view.refused) items.push_back({"refused", *view.refused, true});
  items.push_back(separator);
  items.push_back({view.ready ? "restart-update" : "check-updates", view.update, true});
  items.push_back({"quit", labels.quit, true});
  return items;
}

}  // namespace drive::tray
