// Opening a folder or a URL on the desktop: "xdg-open" with the target as
// its one argument, without a shell and without waiting; a short-lived
// thread reaps the child. Any thread; a failure to start is the value
// returned.
#pragma once

#include <filesystem>
#include <string>

#include "drive/core/result.h"

namespace drive::opener {

// Starts "xdg-open" with `target` (a path or a URL).
Status open_with_desktop(const std::string& target);
// Creates the folder with its parents, then opens it as above.
Status open_path(const std::filesystem::path& path);

}  // namespace drive::opener
