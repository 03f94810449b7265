// The two application commands' records: "app_info" (engine version, data
// directory, sync root; paths as lossy UTF-8) and "app_about" (version,
// channel, session storage, launch at login or null, updates enabled, self
// updating when APPIMAGE is present). Main thread; neither fails.
#pragma once

#include <filesystem>
#include <string>

#include "app/core_state.h"
#include "app/login_item.h"
#include "drive/core/json.h"

namespace drive::app {

inline constexpr const char* kCoreVersion = "0.1.0";

// The path's bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_text(const std::filesystem::path& path);

json::Json app_info(const CoreState& core);
// `updates_enabled`: the updater's phase is not "disabled".
json::Json app_about(const CoreState& core, LoginItem& login, const std::string& version, bool updates_enabled);

}  // namespace drive::app
