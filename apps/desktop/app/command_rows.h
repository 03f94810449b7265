// The page's command table: its 46 rows, each with its name, its thread and
// its body. The application, launch-at-login and label rows stand here; the
// session, drop, deep-link, alert, update and sync rows are their areas' own
// rows, lifted over the services that hold those areas' contexts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core_state.h"
#include "app/login_item.h"
#include "desktop/commands/command.h"
#include "desktop/drops/drops.h"
#include "desktop/links/deep_links.h"
#include "desktop/shell/shell.h"
#include "desktop/sync/session.h"

namespace drive::app {

struct RowServices {
  std::shared_ptr<CoreState> core;
  std::shared_ptr<sync::AppHandle> app;
  std::shared_ptr<LoginItem> login;
  std::string version;
  std::shared_ptr<links::DeepLinks> links = std::make_shared<links::DeepLinks>();
  std::shared_ptr<drops::Drops> drops = std::make_shared<drops::Drops>();
  // The shell whose menu and tray take the page's labels; none in tests.
  shell::Shell* shell = nullptr;
};

using PageRows = desktop::CommandRows<RowServices>;

const PageRows& page_rows();

}  // namespace drive::app
