/*
 * Passes one set of page labels to each part that shows them, looking each up in the shell's state
 * at call time, so that an absent menu or tray is skipped and the command still resolves.
 */
#include "app/label_command.h"

#include "app/core_state.h"
#include "app/tray_steps.h"
#include "desktop/tray/tray.h"

namespace drive::app {

desktop::Reply tray_set_labels(shell::Shell* shell, desktop::Args& a) {
  using desktop::Reply;
  auto labels = a.need<tray::TrayLabels>("labels");
  if (a.failed()) return a.rejection();
  if (shell == nullptr) return Reply::resolve(nullptr);
  auto core = shell->state().get<CoreState>();
  if (!core) return Reply::resolve(nullptr);
  core->overlays->set_labels(labels->overlay);
  core->alerts->set_texts(labels->notifications);
  if (auto menu = shell->state().get<AppMenu>()) menu->set_labels(*labels);
  if (auto tray = shell->state().get<tray::Tray>()) {
    // The sync status and any ready version are read now, so that the tray gets the new labels
    // together with the present state.
    const sync::SyncStatus status = core->sync->status();
    const std::optional<std::string> ready = core->updater->ready_version();
    tray->set_labels(shell->state().get<tray::TrayIcon>().get(), *labels, status, ready);
  }
  return Reply::resolve(nullptr);
}

}  // namespace drive::app
