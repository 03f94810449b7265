// The built-in page served on the asset scheme until the page's own build
// joins: the version, app_info, session_has, the drives of sync_status
// (polled each second and refreshed on "sync://status") and a "Finish
// setup" button. `builtin_asset` is the shell's asset lookup.
#pragma once

#include <optional>
#include <string>

#include "shell/shell_config.h"

namespace drive::app {

std::optional<shell::Asset> builtin_asset(const std::string& path);

}  // namespace drive::app
