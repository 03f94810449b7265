#include "app/setup.h"

#include <cstdio>

#include "app/command_rows.h"
#include "app/environment.h"
#include "app/login_item.h"
#include "app/open_core.h"
#include "app/session_seam.h"
#include "app/tray_steps.h"
#include "app/shell_front.h"
#include "desktop/links/watch_links.h"
#include "desktop/opener/open.h"
#include "desktop/shell/panic.h"

namespace drive::app {
namespace {

[[noreturn]] void fail_setup(const Error& error) {
  shell::panic("Failed to setup app: error encountered during setup hook: " + error.to_string());
}

}  // namespace

void forward_panics(shell::Shell& shell) {
  shell::set_panic_hook([&shell](const std::string& report) { (void)shell.emit("native-error", report); });
}

void setup(shell::Shell& shell, CommandTable& table, const std::vector<std::string>& arguments,
           std::function<void()> release_name, const std::string& update_key) {
  forward_panics(shell);
  auto handle = std::make_shared<ShellHandle>(shell);
  ActionSeams actions{std::make_shared<ShellFront>(shell), opener::open_with_desktop, web_url()};
  auto core = open_core(handle, shell.context().identity.version, {}, update::process_restart(std::move(release_name)),
                        update_key, std::move(actions));
  if (!core) fail_setup(core.error());
  shell.state().manage(*core);
  auto login = std::make_shared<AutostartEntry>(AutostartEntry::for_this_program());
  shell.state().manage<LoginItem>(login);
  auto links = shell.state().get<links::DeepLinks>();
  auto drops = shell.state().get<drops::Drops>();
  table.install(RowServices{*core, handle, login, shell.context().identity.version, links, drops, &shell});

  if (auto tray = install_tray(shell); !tray) fail_setup(tray.error());
  if (auto menu = install_app_menu(shell); !menu) fail_setup(menu.error());

  auto defaulted = login::apply_default(*login, *(*core)->prefs);
  if (!defaulted) {
    std::fprintf(stderr, "launch at login: %s\n", defaulted.error().text().c_str());
    std::fflush(stderr);
  }
  if (!login::started_hidden(arguments)) shell.show_main();
  (*core)->updater->start();

  auto front = std::make_shared<ShellFront>(shell);
  if (auto watched = links::watch_links(*shell.state().get<links::LinkHandler>(), links, front); !watched)
    fail_setup(watched.error());
  drops::receive_files(*drops, *front, std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1),
                                                                arguments.end()));
}

}  // namespace drive::app
