// The device wipe.
#include "desktop/sync/device_wipe.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "drive/core/http_error.h"
#include "drive/http/session_calls.h"
#include "drive/wipe/local_wipe.h"
#include "drive/wipe/marker.h"
#include "desktop/sync/stream_cache.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

// The pause between two attempts to report the finished wipe to the service.
constexpr auto kConfirmEvery = std::chrono::seconds(60);

// Keeps first-seen order and drops repeats. Paths are compared as written, so "a/b" and "a/./b"
// count as two.
void append_new(std::vector<fs::path>& into, const fs::path& p) {
  if (std::find(into.begin(), into.end(), p) == into.end()) into.push_back(p);
}

}  // namespace

// The settings are held by reference and must outlive this object.
DeviceWipe::DeviceWipe(fs::path data_dir, fs::path root, SyncSettings& settings,
                       std::shared_ptr<provider::ProviderServer> provider, std::shared_ptr<AppHandle> app,
                       std::shared_ptr<Session> session, std::shared_ptr<Clock> clock, WipeHooks hooks)
    : data_dir_(std::move(data_dir)),
      root_(std::move(root)),
      settings_(settings),
      provider_(std::move(provider)),
      app_(std::move(app)),
      session_(std::move(session)),
      clock_(std::move(clock)),
      hooks_(std::move(hooks)) {}

// exchange returns the old flag, so one caller gets true and later ones false until release().
// run() does not touch the flag itself.
bool DeviceWipe::claim() { return !wiping_.exchange(true); }

void DeviceWipe::release() { wiping_.store(false); }

// The marker on disk makes this resumable: its stage goes from Started through Acknowledged to
// Deleted, and a run after a restart picks up from there. Without a marker nothing happens.
void DeviceWipe::run() {
  auto marker = WipeMarker::load(data_dir_);
  if (!marker) return;
  hooks_.stop(SyncReason::DeviceWiped);
  // A failed acknowledgement does not hold up the deletion; the stage just stays Started.
  if (marker->stage == WipeStage::Started && http::confirm_wipe(marker->server, marker->refresh_token, "acknowledged").ok())
    (void)marker->advance(data_dir_, WipeStage::Acknowledged);

  if (marker->stage != WipeStage::Deleted) {
    remove_domains();
    std::vector<fs::path> folders;
    // The folders must be collected before the settings are reset below, since the reset drops the
    // bindings that name them.
    settings_.read([&](const folders::SyncConfig& config) {
      for (const auto& b : config.bindings) {
        append_new(folders, b.folder);
        if (b.copy_folder) append_new(folders, *b.copy_folder);
      }
      for (const auto& f : config.retired) append_new(folders, f);
    });
    // Adds folders recorded in the data directory, which has to be read before wipe_local_state()
    // runs.
    for (const auto& f : wipe::bound_folders(data_dir_)) append_new(folders, f);
    settings_.edit([](folders::SyncConfig& config) { config = folders::SyncConfig{}; });
    const WipeReport local = wipe::wipe_local_state(data_dir_, folders);
    const WipeReport extra = wipe::remove_paths({provider_->dir() / "Provider"});
    if (app_->has_main_window()) report_native(*app_, "cache.clear");
    // Only an empty root goes; a kept folder in it stays.
    (void)::rmdir(root_.c_str());
    if (!local.failed.empty() || !extra.failed.empty()) report_native(*app_, "wipe.incomplete");
    (void)marker->advance(data_dir_, WipeStage::Deleted);
  }

  for (;;) {
    auto confirmed = http::confirm_wipe(marker->server, marker->refresh_token, "done");
    if (confirmed.ok()) break;
    // Null when the failure was not an HTTP answer; that case waits and tries again, like other
    // statuses.
    const HttpError* refused = confirmed.error().http();
    // 401: the device is gone already; 409: the service holds no wipe.
    if (refused != nullptr && (refused->status == 401 || refused->status == 409)) break;
    clock_->sleep_for(kConfirmEvery);
    // If the marker has gone during the wait, the run ends without finishing the session or
    // emitting events.
    if (!WipeMarker::load(data_dir_)) return;
  }
  (void)session_->finish_wipe();
  (void)app_->emit("session://wiped", json::Json::object());
  hooks_.emit();
}

void DeviceWipe::remove_domains() {
  for (const auto& e : provider_->entries()) (void)provider_->remove(e->domain);
}

void DeviceWipe::disconnect_domains(const std::string&) {
  // No file-provider service here: the entries are looked at, nothing is
  // told.
  (void)provider_->entries();
}

}  // namespace drive::sync
