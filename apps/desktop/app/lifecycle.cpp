/*
 * Runs the program's quit and takes in what a launch hands over. The first exit request is refused
 * and starts a quit, which stops the services on a thread of its own, then sets `exiting` and asks
 * again; that request passes. Handed arguments reach the link handler first, then the window is
 * shown, then the drops get the paths.
 */
#include "app/lifecycle.h"

#include "app/shell_front.h"
#include "desktop/drops/drops.h"
#include "desktop/links/link_handler.h"
#include "desktop/shell/panic.h"

namespace drive::app {

bool quit(shell::Shell& shell, Lifecycle& life) {
  // The exchange lets one caller through; later ones get false and start no second thread.
  if (life.quitting.exchange(true)) return false;
  Status started = shell.spawn_named("quit", [&shell, &life] {
    if (auto core = shell.state().get<CoreState>()) stop_services(*core);
    // Must be set before the exit is requested, or exit_requested would refuse it.
    life.exiting = true;
    shell.request_exit(0);
  });
  if (!started) shell::panic("failed to spawn thread");
  return true;
}

void stop_services(CoreState& core) {
  core.overlays->stop();
  if (auto label = core.overlays->label("notRunning")) core.sync->disconnect_domains(*label);
  core.sync->provider()->closing = true;
  core.sync->stop_within(std::chrono::seconds(5));
  core.updater->install_on_exit();
}

void navigate(shell::Shell& shell, const std::string& route) {
  shell.show_main();
  (void)shell.emit("app://navigate", json::Json{{"route", route}});
}

bool close_requested(const Lifecycle& life) { return life.quitting; }

bool exit_requested(shell::Shell& shell, Lifecycle& life) {
  if (life.exiting) return true;
  quit(shell, life);
  return false;
}

// Skips argument 0. With "/home/u" as working directory, "a.txt" becomes "/home/u/a.txt" and "/b"
// stays; without an absolute one, relative arguments are dropped.
std::vector<std::string> handed_paths(const std::vector<std::string>& arguments, const std::string& working_dir) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (!a.empty() && a.front() == '/') {
      paths.push_back(a);
    } else if (!working_dir.empty() && working_dir.front() == '/') {
      paths.push_back((std::filesystem::path(working_dir) / a).string());
    }
  }
  return paths;
}

void hand_over(shell::Shell& shell, const std::vector<std::string>& arguments, const std::string& working_dir) {
  ShellFront front(shell);
  hand_over_to(shell.state().get<links::LinkHandler>().get(), shell.state().get<drops::Drops>().get(), front,
               arguments, working_dir);
}

void hand_over_to(links::LinkHandler* handler, drops::Drops* drops, desktop::Front& front,
                  const std::vector<std::string>& arguments, const std::string& working_dir) {
  if (handler != nullptr) handler->take_arguments(arguments);
  front.show_main();
  if (drops != nullptr) drops::receive_files(*drops, front, handed_paths(arguments, working_dir));
}

}  // namespace drive::app
