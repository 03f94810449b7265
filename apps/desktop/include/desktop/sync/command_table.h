// The page's sync commands: the 24 rows (21 "sync_*", "cache_report",
// "cache_clear", "chunk_file") that the shell's command table lifts into its
// own. Each body reads its arguments with desktop::Args, calls one
// operation and answers its reply JSON or one rejection text: the Error's
// display text, or the command's fixed sentence where it has one.
//
// The shell runs Main rows on the main thread and Pool rows on its blocking
// pool; it answers unknown names and failed tasks itself. The context holds
// its own references to what the bodies call, so the work never borrows
// from the call.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/commands/command.h"
#include "desktop/overlay/overlay_server.h"
#include "desktop/sync/session.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

struct SyncCommands {
  std::shared_ptr<SyncManager> manager;
  std::shared_ptr<overlay::OverlayServer> overlays;
  std::shared_ptr<AppHandle> app;
  // The web view's data directory; never set on this desktop.
  std::optional<std::filesystem::path> web_data = std::nullopt;
};

const desktop::CommandRows<SyncCommands>& sync_command_rows();

}  // namespace drive::sync
