// The restart after an installation: release the single-instance name
// first (otherwise the new process would hand its launch to this dying
// one), flush standard output and error, start `appimage` with this
// process's original arguments, and end this process with _exit(0).
//
// Called on the installing thread; returns only when the new process could
// not be started (Error::Io), and then this one keeps running.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drive/core/result.h"

namespace drive::update {

// What an installation ends with; the real one does not return on success.
using Restart = std::function<Status(const std::filesystem::path& appimage)>;

// The real restart; `release_name` gives up the single-instance name.
Restart process_restart(std::function<void()> release_name);

// This process's arguments after the program path, from /proc/self/cmdline.
std::vector<std::string> original_arguments();

}  // namespace drive::update
