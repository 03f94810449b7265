#include "app/command_rows.h"

#include "alerts/alert_commands.h"
#include "app/app_info.h"
#include "desktop/session/preferences.h"
#include "desktop/session/session_commands.h"
#include "sync/command_table.h"
#include "sync/hostname.h"
#include "links/watch_links.h"
#include "update/update_commands.h"

namespace drive::app {
namespace {

using desktop::CommandRow;
using desktop::Reply;
using desktop::Runs;

Reply from(const Result<bool>& r) { return r ? Reply::resolve(*r) : Reply::reject(r.error().text()); }

}  // namespace

std::vector<CommandRow> app_rows(const RowServices& s) {
  auto core = s.core;
  auto session = core->session;
  auto sync = core->sync;
  std::vector<CommandRow> rows;
  rows.push_back({"app_info", Runs::Main, [core](const json::Json&) { return Reply::resolve(app_info(*core)); }});
  rows.push_back({"app_about", Runs::Main, [core, login = s.login, version = s.version](const json::Json&) {
                    const bool enabled = core->updater->status().phase.tag != update::Phase::Tag::Disabled;
                    return Reply::resolve(app_about(*core, *login, version, enabled));
                  }});
  rows.push_back({"device_name", Runs::Pool, [](const json::Json&) { return Reply::resolve(sync::hostname()); }});
  rows.push_back({"launch_at_login_set", Runs::Main, [core, login = s.login](const json::Json& args) {
                    auto enabled = desktop::argument<bool>(args, "launch_at_login_set", "enabled", true);
                    if (enabled.rejection) return Reply::reject(*enabled.rejection);
                    return from(launch_at_login_set(*login, *core->prefs, *enabled.value));
                  }});

  rows.push_back({"session_has", Runs::Pool,
                  [session](const json::Json& a) { return desktop::commands::session_has(*session, a); }});
  rows.push_back({"session_wipe", Runs::Main,
                  [session](const json::Json& a) { return desktop::commands::session_wipe(*session, a); }});
  rows.push_back({"session_store", Runs::Main, [session, sync](const json::Json& a) {
                    Reply r = desktop::commands::session_store(*session, a);
                    if (r.resolved()) sync->start();
                    return r;
                  }});
  rows.push_back({"session_adopt", Runs::Pool, [session, sync](const json::Json& a) {
                    Reply r = desktop::commands::session_adopt(*session, a);
                    if (r.resolved() && r.value == true) sync->start();
                    return r;
                  }});
  rows.push_back({"session_token", Runs::Pool,
                  [session](const json::Json& a) { return desktop::commands::session_token(*session, a); }});
  rows.push_back({"session_refresh", Runs::Pool,
                  [session](const json::Json& a) { return desktop::commands::session_refresh(*session, a); }});
  rows.push_back({"session_clear", Runs::Pool, [session, sync](const json::Json& a) {
                    Reply r = desktop::commands::session_clear(*session, a);
                    sync->stop();
                    sync->remove_domains();
                    return r;
                  }});

  // The dropped files, deep links and alerts.
  for (auto& row : drops::drop_rows(s.drops)) rows.push_back(std::move(row));
  rows.push_back(links::deep_link_take_row(s.links));
  for (auto& row : alerts::alert_rows(core->alerts, sync)) rows.push_back(std::move(row));
  for (auto& row : update::update_command_rows(core->updater)) rows.push_back(std::move(row));
  return rows;
}

std::vector<desktop::CommandRow> sync_rows(const RowServices& services) {
  return sync::sync_command_rows(services.core->sync, services.core->overlays, services.app);
}

}  // namespace drive::app
