/*
 * Sends a sync status to the tray icon, passing on only what changed: the image on a new kind, the
 * menu and tooltip on a new view. Equal inputs skip building the view, and an equal view skips the
 * calls. Until labels arrive only the image is drawn.
 */
#include "desktop/tray/tray.h"

#include "desktop/icons/render.h"
#include "desktop/tray/menu.h"

namespace drive::tray {

namespace {
constexpr std::uint32_t kIconSize = 32;
}

void Tray::refresh(TrayIcon* icon, const sync::SyncStatus& status, const std::optional<std::string>& ready) {
  if (icon == nullptr) return;
  std::lock_guard lock(mutex_);
  const icons::IconKind kind = kind_of(status);
  if (kind_ != kind) {
    icon->set_image(icons::render(kind, kIconSize, false));
    kind_ = kind;
  }
  if (!labels_) return;
  if (view_ && inputs_ && inputs_->same(status, ready)) return;
  TrayView next = view(status, *labels_, ready);
  inputs_ = ViewInputs::of(status, ready);
  if (view_ == next) return;
  icon->set_menu(menu_items(next, *labels_));
  icon->set_tooltip(next.tooltip);
  view_ = std::move(next);
}

bool Tray::set_labels(TrayIcon* icon, TrayLabels labels, const sync::SyncStatus& status,
                      const std::optional<std::string>& ready) {
  {
    std::lock_guard lock(mutex_);
    if (labels_ == labels) return false;
    labels_ = std::move(labels);
    // Without a stored view, refresh passes both of its early returns even for unchanged inputs.
    view_.reset();
  }
  refresh(icon, status, ready);
  return true;
}

}  // namespace drive::tray
