// DeviceWipe: the wipe the service ordered, carried out on "device-wipe":
// stopping all sync, deleting every synced folder and all local sync state,
// and confirming to the service until it has taken note. Progress lives in
// the wipe marker, so a restart resumes the wipe. Also takes the drives out
// of the file manager.
//
// Holds whether a wipe runs (no lock). It calls the configuration, and the
// front's stop and emit through the hooks it was given, never while holding
// anything of its own. `run` blocks on the network: the wipe thread only;
// the rest from any thread. Failures reach the page as "wipe.incomplete".
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "drive/core/clock.h"
#include "drive/runner/status.h"
#include "desktop/provider/provider_server.h"
#include "desktop/sync/session.h"
#include "desktop/sync/sync_settings.h"

namespace drive::sync {

// What the wipe asks of the sync manager's front.
struct WipeHooks {
  std::function<void(SyncReason)> stop;
  std::function<void()> emit;
};

class DeviceWipe {
 public:
  DeviceWipe(std::filesystem::path data_dir, std::filesystem::path root, SyncSettings& settings,
             std::shared_ptr<provider::ProviderServer> provider, std::shared_ptr<AppHandle> app,
             std::shared_ptr<Session> session, std::shared_ptr<Clock> clock, WipeHooks hooks);

  // Marks a wipe as running; false when one runs already.
  bool claim();
  void release();
  // The wipe itself; returns at once without a wipe marker.
  void run();
  void remove_domains();
  void disconnect_domains(const std::string& label);

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path root_;
  SyncSettings& settings_;
  std::shared_ptr<provider::ProviderServer> provider_;
  std::shared_ptr<AppHandle> app_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<Clock> clock_;
  WipeHooks hooks_;
  std::atomic<bool> wiping_{false};
};

}  // namespace drive::sync
