// The body of the command "tray_set_labels": the page's labels go, in this
// order, to the overlay server, the application menu and the tray (which
// redraws only for labels that differ from its own). Main thread; resolves
// with null; fails only when "labels" cannot be read, and then nothing
// receives them. Without a shell (or before CoreState) nothing receives them
// either.
#pragma once

#include "desktop/commands/command.h"
#include "desktop/shell/shell.h"

namespace drive::app {

desktop::Reply tray_set_labels(shell::Shell* shell, desktop::Args& args);

}  // namespace drive::app
