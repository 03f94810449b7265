// The page's alert commands: "notifications_get" (the switches),
// "notifications_set" (argument "switches"; a failed save rejects with
// "notification settings could not be saved", the new switches staying in
// force) and "notification_show" (arguments "id", "title", "body"; true
// when the notice went to the desktop). All run on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "desktop/alerts/alerts.h"
#include "desktop/commands/command.h"
#include "desktop/sync/sync_manager.h"

namespace drive::alerts {

struct AlertCommands {
  std::shared_ptr<Alerts> alerts;
  std::shared_ptr<sync::SyncManager> sync;
};

const desktop::CommandRows<AlertCommands>& alert_rows();

}  // namespace drive::alerts
