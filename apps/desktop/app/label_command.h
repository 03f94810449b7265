// The command "tray_set_labels": the page's labels go, in this order, to
// the overlay server, the application menu and the tray (which redraws only
// for labels that differ from its own). Main thread; resolves with null;
// fails only when "labels" cannot be read, and then nothing receives them.
#pragma once

#include <vector>

#include "desktop/commands/command.h"
#include "shell/shell.h"

namespace drive::app {

std::vector<desktop::CommandRow> label_rows(shell::Shell& shell);

}  // namespace drive::app
