// The page's four update commands, for the shell's command table. All run
// on the main thread and return at once: "update_status" answers the
// UpdateStatus, "update_check" and "update_install" start their threads,
// "update_set_channel" takes "channel" ("stable" or "beta").
#pragma once

#include <memory>
#include <vector>

#include "desktop/commands/command.h"
#include "desktop/update/updater.h"

namespace drive::update {

const desktop::CommandRows<std::shared_ptr<Updater>>& update_command_rows();

}  // namespace drive::update
