// The end of a session and the device wipe: stopping all sync, telling the
// page, and on a wipe ordered by the service deleting every synced folder
// and all local sync state, confirming to the service until it has taken
// note. Progress lives in the wipe marker, so a restart resumes the wipe.
#include <unistd.h>

#include <algorithm>

#include "drive/core/http_error.h"
#include "drive/http/session_calls.h"
#include "drive/wipe/local_wipe.h"
#include "drive/wipe/marker.h"
#include "sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

constexpr auto kConfirmEvery = std::chrono::seconds(60);

SyncReason stop_reason_for(const std::string& reason) {
  if (reason == "account_suspended") return SyncReason::AccountSuspended;
  if (reason == "device_wipe") return SyncReason::DeviceWiped;
  return SyncReason::DeviceRevoked;
}

void append_new(std::vector<fs::path>& into, const fs::path& p) {
  if (std::find(into.begin(), into.end(), p) == into.end()) into.push_back(p);
}

}  // namespace

void SyncManager::session_ended(const std::string& reason) {
  stop(stop_reason_for(reason));
  (void)app_->emit("session://signed-out", json::Json{{"reason", reason}});
  if (reason == "device_wipe") wipe();
}

void SyncManager::wipe() {
  if (wiping_.exchange(true)) return;
  auto self = shared_from_this();
  auto thread = starters_.thread("device-wipe", [self] {
    self->run_wipe();
    self->wiping_.store(false);
  });
  if (!thread.ok()) {
    wiping_.store(false);
    return;
  }
  thread->detach();
}

void SyncManager::run_wipe() {
  auto marker = WipeMarker::load(data_dir_);
  if (!marker) return;
  stop(SyncReason::DeviceWiped);
  if (marker->stage == WipeStage::Started && http::confirm_wipe(marker->server, marker->refresh_token, "acknowledged").ok())
    (void)marker->advance(data_dir_, WipeStage::Acknowledged);

  if (marker->stage != WipeStage::Deleted) {
    remove_domains();
    std::vector<fs::path> folders;
    settings_.read([&](const folders::SyncConfig& config) {
      for (const auto& b : config.bindings) {
        append_new(folders, b.folder);
        if (b.copy_folder) append_new(folders, *b.copy_folder);
      }
      for (const auto& f : config.retired) append_new(folders, f);
    });
    for (const auto& f : wipe::bound_folders(data_dir_)) append_new(folders, f);
    settings_.edit([](folders::SyncConfig& config) { config = folders::SyncConfig{}; });
    const WipeReport local = wipe::wipe_local_state(data_dir_, folders);
    std::vector<fs::path> more;
    {
      std::lock_guard lock(wipe_paths_mu_);
      more = wipe_paths_;
    }
    more.push_back(provider_->dir() / "Provider");
    const WipeReport extra = wipe::remove_paths(more);
    if (app_->has_main_window()) report("cache.clear");
    // Only an empty root goes; a kept folder in it stays.
    (void)::rmdir(root_.c_str());
    if (!local.failed.empty() || !extra.failed.empty()) report("wipe.incomplete");
    (void)marker->advance(data_dir_, WipeStage::Deleted);
  }

  for (;;) {
    auto confirmed = http::confirm_wipe(marker->server, marker->refresh_token, "done");
    if (confirmed.ok()) break;
    const HttpError* refused = confirmed.error().http();
    // 401: the device is gone already; 409: the service holds no wipe.
    if (refused != nullptr && (refused->status == 401 || refused->status == 409)) break;
    starters_.clock->sleep_for(kConfirmEvery);
    if (!WipeMarker::load(data_dir_)) return;
  }
  (void)session_->finish_wipe();
  (void)app_->emit("session://wiped", json::Json::object());
  emit();
}

void SyncManager::remove_domains() {
  for (const auto& e : provider_->entries()) (void)provider_->remove(e->domain);
}

void SyncManager::disconnect_domains(const std::string&) {
  // No file-provider service here: the entries are looked at, nothing is
  // told.
  (void)provider_->entries();
}

}  // namespace drive::sync
