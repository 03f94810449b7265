#include "alerts/alert_commands.h"

namespace drive::alerts {

using desktop::CommandRow;
using desktop::Reply;
using desktop::Runs;

std::vector<CommandRow> alert_rows(std::shared_ptr<Alerts> alerts, std::shared_ptr<sync::SyncManager> sync) {
  std::vector<CommandRow> rows;
  rows.push_back({"notifications_get", Runs::Main,
                  [sync](const json::Json&) { return Reply::resolve(json::Json(sync->notifications())); }});
  rows.push_back({"notifications_set", Runs::Main, [sync](const json::Json& args) {
                    auto switches = desktop::argument<folders::Switches>(args, "notifications_set", "switches", true);
                    if (switches.rejection) return Reply::reject(*switches.rejection);
                    if (!sync->set_notifications(*switches.value))
                      return Reply::reject("notification settings could not be saved");
                    return Reply::resolve(nullptr);
                  }});
  rows.push_back({"notification_show", Runs::Main, [alerts](const json::Json& args) {
                    std::string texts[3];
                    const char* keys[] = {"id", "title", "body"};
                    for (int i = 0; i < 3; ++i) {
                      auto v = desktop::argument<std::string>(args, "notification_show", keys[i], true);
                      if (v.rejection) return Reply::reject(*v.rejection);
                      texts[i] = std::move(*v.value);
                    }
                    return Reply::resolve(alerts->show_notice(texts[0], texts[1], texts[2]));
                  }});
  return rows;
}

}  // namespace drive::alerts
