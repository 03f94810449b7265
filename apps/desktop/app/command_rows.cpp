/*
 * Assembles the one table the page's calls are looked up in: a few rows written here, then each
 * area's rows with a function that picks or builds that area's context from the shared services.
 * The services reach the bodies as an argument, so the table can be built once, before a core
 * exists.
 */
#include "app/command_rows.h"

#include "desktop/alerts/alert_commands.h"
#include "app/app_info.h"
#include "app/label_command.h"
#include "desktop/session/preferences.h"
#include "desktop/session/session_commands.h"
#include "desktop/links/watch_links.h"
#include "desktop/sync/command_table.h"
#include "desktop/sync/hostname.h"
#include "desktop/update/update_commands.h"

namespace drive::app {
namespace {

using desktop::Args;
using desktop::Reply;
using desktop::Runs;

Reply from(const Result<bool>& r) { return r ? Reply::resolve(*r) : Reply::reject(r.error().text()); }

PageRows make_rows() {
  using S = RowServices;
  PageRows rows = {
      {"app_info", Runs::Main, [](const S& s, Args&) { return Reply::resolve(app_info(*s.core)); }},
      {"app_about", Runs::Main,
       [](const S& s, Args&) {
         const bool enabled = s.core->updater->status().phase.tag != update::Phase::Tag::Disabled;
         return Reply::resolve(app_about(*s.core, *s.login, s.version, enabled));
       }},
      {"device_name", Runs::Pool, [](const S&, Args&) { return Reply::resolve(sync::hostname()); }},
      {"launch_at_login_set", Runs::Main,
       [](const S& s, Args& a) {
         auto enabled = a.need<bool>("enabled");
         // Has to come before `*enabled`, which holds no value once reading failed; a bad argument
         // thus changes nothing.
         if (a.failed()) return a.rejection();
         return from(launch_at_login_set(*s.login, *s.core->prefs, *enabled));
       }},
      {"tray_set_labels", Runs::Main, [](const S& s, Args& a) { return tray_set_labels(s.shell, a); }},
  };
  desktop::lift(rows, desktop::commands::session_rows(), [](const S& s) {
    // The callbacks capture their own copy of this pointer, so they do not depend on the services
    // reference after this function returns.
    auto sync = s.core->sync;
    return desktop::commands::SessionCommands{s.core->session, [sync] { sync->start(); },
                                              [sync] {
                                                // Stop comes first, so the domains are removed after
                                                // sync has been told to end.
                                                sync->stop();
                                                sync->remove_domains();
                                              }};
  });
  desktop::lift(rows, drops::drop_rows(), [](const S& s) { return s.drops; });
  desktop::lift(rows, links::link_rows(), [](const S& s) { return s.links; });
  desktop::lift(rows, alerts::alert_rows(),
                [](const S& s) { return alerts::AlertCommands{s.core->alerts, s.core->sync}; });
  desktop::lift(rows, update::update_command_rows(), [](const S& s) { return s.core->updater; });
  desktop::lift(rows, sync::sync_command_rows(),
                [](const S& s) { return sync::SyncCommands{s.core->sync, s.core->overlays, s.app}; });
  return rows;
}

}  // namespace

const PageRows& page_rows() {
  // Built on first use, and once even when threads race to it; the reference stays valid until
  // static objects are destroyed at exit.
  static const PageRows rows = make_rows();
  return rows;
}

}  // namespace drive::app
