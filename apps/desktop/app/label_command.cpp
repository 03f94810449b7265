#include "app/label_command.h"

#include "app/core_state.h"
#include "app/tray_steps.h"
#include "tray/tray.h"

namespace drive::app {

std::vector<desktop::CommandRow> label_rows(shell::Shell& shell) {
  using desktop::Reply;
  return {{"tray_set_labels", desktop::Runs::Main, [&shell](const json::Json& args) {
             auto read = desktop::argument<tray::TrayLabels>(args, "tray_set_labels", "labels", true);
             if (read.rejection) return Reply::reject(*read.rejection);
             const tray::TrayLabels& labels = *read.value;
             auto core = shell.state().get<CoreState>();
             if (!core) return Reply::resolve(nullptr);
             core->overlays->set_labels(labels.overlay);
             core->alerts->set_texts(labels.notifications);
             if (auto menu = shell.state().get<AppMenu>()) menu->set_labels(labels);
             if (auto tray = shell.state().get<tray::Tray>()) {
               const sync::SyncStatus status = core->sync->status();
               const std::optional<std::string> ready = core->updater->ready_version();
               tray->set_labels(shell.state().get<tray::TrayIcon>().get(), labels, status, ready);
             }
             return Reply::resolve(nullptr);
           }}};
}

}  // namespace drive::app
