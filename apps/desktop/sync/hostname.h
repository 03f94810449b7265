// Small helpers of the sync manager that stand on their own: the device
// label fallback, opening a folder on the desktop, and the callback of a
// drive folder's watcher. Any thread but the main thread for hostname.
#pragma once

#include <filesystem>
#include <string>

#include "drive/core/result.h"
#include "drive/runner/wake_channel.h"
#include "watch/folder_watcher.h"

namespace drive::sync {

// The computer's name: "/etc/hostname" trimmed, else the trimmed output of
// the program "hostname" when it exits with 0, else "Desktop". Never fails.
std::string hostname();
// The same over another file and program (tests).
std::string hostname_from(const std::filesystem::path& file, const std::string& program);

// Starts "xdg-open" with `target` (a path or a URL) as its one argument,
// without a shell and without waiting; a short-lived thread reaps the child.
Status open_with_desktop(const std::string& target);
// Creates the folder with its parents, then opens it as above.
Status open_path(const std::filesystem::path& path);

// True when an event names at least one path and every one is a transfer
// temporary file (".ulodrive-" and at least 10 bytes, UTF-8).
bool only_temporaries(const watch::Event& event);
// The watcher callback: a Wake::Local for every event but those above.
watch::Callback watch(WakeSender sender);

}  // namespace drive::sync
