// Alerts: the desktop-notification hub. It turns each published sync
// status and update phase into alerts (through its `Watch`), shows those
// whose kind is switched on and whose texts the page has sent, and shows
// the service's notices that the page forwards (once per id).
//
// Three parts, each behind its own mutex, never held together nor while a
// notification is sent or the switches are read: the texts (the
// "notifications" map of the page's labels), the watch, the notices. Any
// thread. Until `attach` gives it the switches, nothing is shown (the
// baselines still advance). A failed send emits "native-warning" with
// "notification.show" and the remaining alerts are still tried.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/alerts/notifier.h"
#include "desktop/alerts/server_notices.h"
#include "desktop/alerts/watch.h"
#include "desktop/folders/sync_config.h"
#include "desktop/sync/session.h"
#include "desktop/sync/sync_status.h"

namespace drive::alerts {

class Alerts {
 public:
  using SwitchesSource = std::function<folders::Switches()>;

  Alerts(std::shared_ptr<sync::AppHandle> app, std::shared_ptr<Notifier> sender);

  // Where the current switches are read at every showing.
  void attach(SwitchesSource switches);
  // Replaces the texts (the labels' "notifications" map).
  void set_texts(std::map<std::string, std::string> texts);

  void on_status(const sync::SyncStatus& status);
  // The version of the phase "ready"; none for every other phase.
  void on_update(const std::optional<std::string>& ready_version);
  void show(const std::vector<Alert>& alerts);
  // The command "notification_show": whether the notice went to the desktop.
  bool show_notice(const std::string& id, const std::string& title, const std::string& body);

 private:
  std::optional<folders::Switches> switches() const;
  bool send(const std::string& title, const std::string& body);

  std::shared_ptr<sync::AppHandle> app_;
  std::shared_ptr<Notifier> sender_;
  mutable std::mutex source_mutex_;
  SwitchesSource source_;
  std::mutex texts_mutex_;
  std::map<std::string, std::string> texts_;
  std::mutex watch_mutex_;
  Watch watch_;
  std::mutex notices_mutex_;
  ServerNotices notices_;
};

}  // namespace drive::alerts
