#include "app/setup.h"

#include <cstdio>

#include "app/command_rows.h"
#include "app/login_item.h"
#include "app/open_core.h"
#include "app/session_seam.h"
#include "shell/panic.h"

namespace drive::app {

void forward_panics(shell::Shell& shell) {
  shell::set_panic_hook([&shell](const std::string& report) { (void)shell.emit("native-error", report); });
}

void setup(shell::Shell& shell, CommandTable& table, const std::vector<std::string>& arguments,
           std::function<void()> release_name) {
  forward_panics(shell);
  auto handle = std::make_shared<ShellHandle>(shell);
  auto core = open_core(handle, shell.context().identity.version, {}, update::process_restart(std::move(release_name)));
  if (!core) shell::panic("Failed to setup app: error encountered during setup hook: " + core.error().to_string());
  shell.state().manage(*core);
  auto login = std::make_shared<AutostartEntry>(AutostartEntry::for_this_program());
  shell.state().manage<LoginItem>(login);
  RowServices services{*core, handle, login, shell.context().identity.version};
  table.install(app_rows(services));
  table.install(sync_rows(services));

  auto defaulted = login::apply_default(*login, *(*core)->prefs);
  if (!defaulted) {
    std::fprintf(stderr, "launch at login: %s\n", defaulted.error().text().c_str());
    std::fflush(stderr);
  }
  if (!login::started_hidden(arguments)) shell.show_main();
  (*core)->updater->start();
}

}  // namespace drive::app
