/*
 * Maps three command names to handlers that read their arguments, call into `sync` or `alerts` of
 * the shared AlertCommands and wrap the outcome in a Reply. The table is a function-local static,
 * built on the first call and handed out by reference.
 */
#include "desktop/alerts/alert_commands.h"

namespace drive::alerts {

using desktop::Args;
using desktop::Reply;
using desktop::Runs;

const desktop::CommandRows<AlertCommands>& alert_rows() {
  static const desktop::CommandRows<AlertCommands> rows = {
      {"notifications_get", Runs::Main,
       [](const AlertCommands& c, Args&) { return Reply::resolve(json::Json(c.sync->notifications())); }},
      {"notifications_set", Runs::Main,
       [](const AlertCommands& c, Args& a) {
         auto switches = a.need<folders::Switches>("switches");
         if (a.failed()) return a.rejection();
         if (!c.sync->set_notifications(*switches)) return Reply::reject("notification settings could not be saved");
         return Reply::resolve(nullptr);
       }},
      {"notification_show", Runs::Main,
       [](const AlertCommands& c, Args& a) {
         auto id = a.need<std::string>("id");
         auto title = a.need<std::string>("title");
         auto body = a.need<std::string>("body");
         // One check covers all three reads, so the dereferences below are reached only when none
         // of them failed.
         if (a.failed()) return a.rejection();
         // A notice that is not shown still resolves, with false; only bad arguments reject.
         return Reply::resolve(c.alerts->show_notice(*id, *title, *body));
       }},
  };
  return rows;
}

}  // namespace drive::alerts
