/*
 * Carries start-up across two threads: the main thread shows the window and starts "core-open",
 * that thread opens the core, and the result is posted back for the main thread to finish. A
 * failed open is posted just like a good one, so both are handled in one place. The shell and the
 * command table are captured by reference, so they must outlive the detached thread and the posted
 * step.
 */
#include "app/setup.h"

#include <cstdio>

#include "app/command_rows.h"
#include "app/environment.h"
#include "app/login_item.h"
#include "app/open_core.h"
#include "app/session_seam.h"
#include "app/tray_steps.h"
#include "app/shell_front.h"
#include "drive/core/thread.h"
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

namespace {

// The half of setup that needs the core, on the main thread once it is open.
void finish_setup(shell::Shell& shell, CommandTable& table, const std::vector<std::string>& arguments,
                  const std::shared_ptr<ShellHandle>& handle, const Result<std::shared_ptr<CoreState>>& core) {
  if (!core) fail_setup(core.error());
  shell.state().manage(*core);
  auto login = std::make_shared<AutostartEntry>(AutostartEntry::for_this_program());
  shell.state().manage<LoginItem>(login);
  auto links = shell.state().get<links::DeepLinks>();
  auto drops = shell.state().get<drops::Drops>();
  table.install(RowServices{*core, handle, login, shell.context().identity.version, links, drops, &shell});

  if (auto tray = install_tray(shell); !tray) fail_setup(tray.error());
  if (auto menu = install_app_menu(shell); !menu) fail_setup(menu.error());

  // Unlike the tray, the menu and the link handler, a failure here is only printed, and setup goes
  // on.
  auto defaulted = login::apply_default(*login, *(*core)->prefs);
  if (!defaulted) {
    std::fprintf(stderr, "launch at login: %s\n", defaulted.error().text().c_str());
    std::fflush(stderr);
  }
  (*core)->updater->start();

  auto front = std::make_shared<ShellFront>(shell);
  if (auto watched = links::watch_links(*shell.state().get<links::LinkHandler>(), links, front); !watched)
    fail_setup(watched.error());
  // The first argument is the program itself and is skipped: {"ulo-drive", "a.txt"} passes on
  // {"a.txt"}. An empty list has nothing to skip, and stepping past its begin would be undefined.
  drops::receive_files(*drops, *front, std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1),
                                                                arguments.end()));
}

}  // namespace

void setup(shell::Shell& shell, CommandTable& table, const std::vector<std::string>& arguments,
           std::function<void()> release_name, const std::string& update_key) {
  // Installed before the steps that can fail, so that a panic in them already finds the hook.
  forward_panics(shell);
  // The window first: the page loads and paints while the keyring, the
  // settings and the stores open beside it. Its calls wait in the table.
  if (!login::started_hidden(arguments)) shell.show_main();
  auto handle = std::make_shared<ShellHandle>(shell);
  ActionSeams actions{std::make_shared<ShellFront>(shell), opener::open_with_desktop, web_url()};
  // The thread outlives this call, so the arguments are copied and the handle is shared. The
  // lambda is mutable because the restart and the actions are moved out of it into open_core.
  auto opening = start_thread(
      "core-open", [&shell, &table, arguments, handle, actions = std::move(actions),
                    restart = update::process_restart(std::move(release_name)), update_key]() mutable {
        shell::run_guarded([&] {
          auto core = open_core(handle, shell.context().identity.version, {}, std::move(restart), update_key,
                                std::move(actions));
          shell.post([&shell, &table, arguments, handle, core = std::move(core)] {
            finish_setup(shell, table, arguments, handle, core);
          });
        });
      });
  if (!opening) fail_setup(opening.error());
  opening->detach();
}

}  // namespace drive::app
