/*
 * Links the sync manager and the updater, both reached through CoreState, to the tray. A change in
 * either runs a listener that rereads both and hands the result to the Tray; a menu click comes
 * back as an id and becomes a call on one of them, a page navigation or a quit. The pieces find
 * each other through the shell's managed state at the time of the call, so the order of
 * registration matters. The lambdas hold a reference to the shell, which has to be alive whenever
 * one of them runs.
 */
#include "app/tray_steps.h"

#include "app/core_state.h"
#include "app/lifecycle.h"
#include "app/open_core.h"
#include "desktop/icons/render.h"
#include "desktop/opener/open.h"
#include "desktop/tray/indicator.h"
#include "desktop/tray/tray.h"

namespace drive::app {

Status install_tray(shell::Shell& shell) {
  auto tray = std::make_shared<tray::Tray>();
  shell.state().manage(tray);
  auto icon = tray::Indicator::install(kAppId, icons::render(icons::IconKind::Syncing, 32, false),
                                       [&shell](const std::string& id) { on_menu(shell, id); });
  if (!icon) return icon.take_error();
  shell.state().manage<tray::TrayIcon>(*icon);
  // Listeners run in the order they were registered: the tray's refresh
  // comes first, so the tray shows a change before the alert about it.
  if (auto core = shell.state().get<CoreState>()) {
    // The status passed in is ignored: refresh_tray reads both sources again, so either listener
    // leaves the tray with the whole picture.
    core->sync->on_status([&shell](const sync::SyncStatus&) { refresh_tray(shell); });
    core->updater->on_change([&shell](const update::UpdateStatus&) { refresh_tray(shell); });
    auto alerts = core->alerts;
    core->sync->on_status([alerts](const sync::SyncStatus& status) { alerts->on_status(status); });
    core->updater->on_change([alerts](const update::UpdateStatus& status) {
      // Phases other than Ready are passed on as nullopt, not skipped, so the hub also hears that
      // no version is ready.
      alerts->on_update(status.phase.tag == update::Phase::Tag::Ready ? std::optional(status.phase.version)
                                                                       : std::nullopt);
    });
  }
  // Picks up whatever changed before the listeners above were in place.
  refresh_tray(shell);
  return ok();
}

void refresh_tray(shell::Shell& shell) {
  auto tray = shell.state().get<tray::Tray>();
  auto core = shell.state().get<CoreState>();
  if (!tray || !core) return;
  const sync::SyncStatus status = core->sync->status();
  const std::optional<std::string> ready = core->updater->ready_version();
  tray->refresh(shell.state().get<tray::TrayIcon>().get(), status, ready);
}

void on_menu(shell::Shell& shell, const std::string& id) {
  auto core = shell.state().get<CoreState>();
  if (!core) return;
  const std::string folder_prefix = "folder:";
  if (id == "quit") {
    if (auto life = shell.state().get<Lifecycle>()) quit(shell, *life);
  } else if (id == "pause" || id == "resume") {
    // Both ids share this branch: "pause" passes true and "resume" passes false.
    core->sync->set_paused(id == "pause");
  } else if (id == "choose") {
    navigate(shell, "chooseSync");
  } else if (id == "refused") {
    navigate(shell, "sync");
  } else if (id == "open-app") {
    shell.show_main();
  } else if (id == "conflicts") {
    navigate(shell, "conflicts");
  } else if (id == "app-update") {
    if (core->updater->ready_version()) {
      core->updater->install_now();
    } else {
      core->updater->check_soon();
      navigate(shell, "about");
    }
  } else if (id == "open-folder") {
    (void)opener::open_path(core->sync->folder_of(std::nullopt));
  } else if (id == "check-updates") {
    core->updater->check_soon();
  } else if (id == "restart-update") {
    // An id shorter than the prefix compares unequal, so this needs no length check. "folder:abc"
    // asks for the folder of "abc"; if there is none, the chooser page opens instead.
    core->updater->install_now();
  } else if (id.compare(0, folder_prefix.size(), folder_prefix) == 0) {
    if (auto folder = core->sync->synced_folder(id.substr(folder_prefix.size()))) {
      (void)opener::open_path(*folder);
    } else {
      navigate(shell, "chooseSync");
    }
  }
}

void AppMenu::set_labels(const tray::TrayLabels& labels) {
  std::lock_guard lock(mutex_);
  // The first call stores its labels, since an empty optional differs from any value.
  if (labels_ != labels) labels_ = labels;
}

std::optional<tray::TrayLabels> AppMenu::labels() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

Status install_app_menu(shell::Shell& shell) {
  shell.state().manage(std::make_shared<AppMenu>());
  if (auto core = shell.state().get<CoreState>()) core->updater->on_change([](const update::UpdateStatus&) {});
  return ok();
}

}  // namespace drive::app
