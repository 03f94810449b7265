// The rows of the command table: the application, launch-at-login, session
// and later-issue rows (app_rows), and the sync manager's own rows
// (sync_rows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core_state.h"
#include "app/login_item.h"
#include "desktop/commands/command.h"
#include "drops/drops.h"
#include "links/deep_links.h"
#include "sync/session.h"

namespace drive::app {

struct RowServices {
  std::shared_ptr<CoreState> core;
  std::shared_ptr<sync::AppHandle> app;
  std::shared_ptr<LoginItem> login;
  std::string version;
  std::shared_ptr<links::DeepLinks> links = std::make_shared<links::DeepLinks>();
  std::shared_ptr<drops::Drops> drops = std::make_shared<drops::Drops>();
};

std::vector<desktop::CommandRow> app_rows(const RowServices& services);
// The 24 rows of the sync manager's commands, as its command table makes them.
std::vector<desktop::CommandRow> sync_rows(const RowServices& services);

}  // namespace drive::app
