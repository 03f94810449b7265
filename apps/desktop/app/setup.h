// Setup, on the main thread once the loop runs: the fatal-error hook
// (failures reach the page as "native-error"), the window unless
// "--hidden", then open_core on the thread "core-open" so that the page
// paints meanwhile; once it is open, back on the main thread: CoreState as
// managed state, the command rows (which answer the calls the page made
// meanwhile), the tray and menu, the launch-at-login default (its failure
// is one "launch at login: {}" line), the updater's schedule, the link
// handler (its registration failing fails setup) and the files among the
// arguments.
// A failure of open_core or of the link handler ends the program: "Failed to setup app: error
// encountered during setup hook: {}", exit status 101.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "desktop/shell/shell.h"

namespace drive::app {

void forward_panics(shell::Shell& shell);
// `release_name` gives up the single-instance name before an update's
// restart; `update_key` is the updater's public key.
void setup(shell::Shell& shell, CommandTable& table, const std::vector<std::string>& arguments,
           std::function<void()> release_name, const std::string& update_key);

}  // namespace drive::app
