// The rows of the command table: the application, launch-at-login, session
// and later-issue rows (app_rows), the sync manager's rows
// (pending_sync_rows, until its own table joins), and the sync manager
// calls the session rows and shutdown make that land with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core_state.h"
#include "app/login_item.h"
#include "desktop/commands/command.h"
#include "sync/session.h"

namespace drive::app {

struct RowServices {
  std::shared_ptr<CoreState> core;
  std::shared_ptr<sync::AppHandle> app;
  std::shared_ptr<LoginItem> login;
  std::string version;
};

std::vector<desktop::CommandRow> app_rows(const RowServices& services);
// The 24 rows of the sync manager's commands.
std::vector<desktop::CommandRow> pending_sync_rows(const RowServices& services);

// Sync manager steps that join with its next operations.
namespace pending {
void session_ended(sync::SyncManager& sync, const std::string& reason);
void resume_wipe(sync::SyncManager& sync);
void remove_domains(sync::SyncManager& sync);
}  // namespace pending

}  // namespace drive::app
