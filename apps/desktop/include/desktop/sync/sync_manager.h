// SyncManager: the desktop's one owner of sync and the front the command
// rows call. Its bodies combine the parts below, each in its own header with
// its own state and lock:
//   SyncSettings  "sync.json" and its switches (the configuration lock)
//   RunState      runners, statuses, the generation (the run-state lock)
//   StatusFeed    the status's publication (listeners' and publisher's locks)
//   StreamCache   the streaming caches (no lock; the provider server's own)
//   CacheKeeper   the cache report and clearing; reads SyncSettings and
//                 StreamCache
//   DeviceWipe    the device wipe; edits SyncSettings and calls back `stop`
//                 and `emit`
// It also shares Bandwidth, Overlays and the ProviderServer with the runners.
//
// Work is tied to a generation: `start` moves it on and starts the attach
// loop "sync-manager"; `stop` moves it on without one. An attach, a loop
// and a runner's reports of an older generation end or are dropped. A live
// runner kept by a later attach is moved to that attach's generation through
// the generation cell it shares with its sink.
//
// Locks: no part calls another while holding its own lock, and the front
// holds no part's lock (the functions it gives SyncSettings::read and edit
// call no part), so no two part locks are ever held together. The front's
// own attach lock keeps attaches and a cache clear apart and is taken before
// any part is called. Nothing waits for a runner or the network under a
// part's lock. `stop`, `stop_runner` and `attach` wait for threads and never
// run on the main thread.
//
// Failures are values, except a failed start of the "sync-manager" thread
// and of the sign-out thread, which are the shell's fatal errors.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drive/http/bandwidth.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/poll_hub.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/status.h"
#include "drive/runner/stream_handle.h"
#include "drive/store/identity.h"
#include "drive/store/store.h"
#include "desktop/cache/cache_kind.h"
#include "desktop/cache/report.h"
#include "desktop/folders/sync_config.h"
#include "desktop/provider/provider_server.h"
#include "desktop/sync/cache_keeper.h"
#include "desktop/sync/device_wipe.h"
#include "desktop/sync/run_state.h"
#include "desktop/sync/session.h"
#include "desktop/sync/starters.h"
#include "desktop/sync/stream_cache.h"
#include "desktop/sync/status_feed.h"
#include "desktop/sync/sync_settings.h"
#include "desktop/sync/sync_status.h"
#include "desktop/sync/views.h"
#include "desktop/watch/folder_watcher.h"

namespace drive::sync {

// One drive to attach.
struct Planned {
  std::string organization_id;
  std::string organization_name;
  std::string kind;
  std::string role;
  std::optional<std::string> drive_name;
  NamespaceId namespace_id;
};

class SyncManager : public std::enable_shared_from_this<SyncManager> {
 public:
  static constexpr std::chrono::seconds kAttachEvery{300};
  static constexpr std::chrono::seconds kRetryAfter{15};
  static constexpr std::chrono::milliseconds kQuiescePoll{250};

  // Loads "sync.json" and writes it straight back; never fails; starts
  // nothing.
  static std::shared_ptr<SyncManager> create(std::shared_ptr<AppHandle> app, std::filesystem::path data_dir,
                                             const std::filesystem::path& home, std::shared_ptr<Session> session,
                                             Starters starters = {});
  ~SyncManager();

  // --- attaching (manager.cpp, attach.cpp) ---
  void start();
  void refresh();
  void retry();
  Status attach(std::uint64_t generation);

  // --- pause, limits, wake-ups ---
  void set_paused(bool paused);
  bool paused() const;
  Status set_limits(Limits limits);
  Limits limits() const;
  void broadcast(Wake wake);

  // --- stores ---
  Result<std::pair<StoreIdentity, std::filesystem::path>> identity(const std::string& account,
                                                                   const std::string& ns) const;
  Result<Store> open_store(const std::string& account, const std::string& ns) const;

  // --- reports (intake.cpp) ---
  StatusSink sink(std::string ns, GenerationCell generation);

  // --- stopping (stop.cpp) ---
  void stop(std::optional<SyncReason> reason = std::nullopt);
  void stop_runner(const std::string& ns);
  void stop_within(Duration limit);
  void quiesce(Duration limit);

  // --- status (status.cpp) ---
  SyncStatus status() const;
  // Publishes the snapshot; while another thread publishes, leaves the
  // publishing to it (it takes one more snapshot before it returns).
  void emit();
  void on_status(StatusListener listener);
  void report(const std::string& code);

  // --- drives without runner (not_synced.cpp) ---
  NamespaceStatus not_synced(const folders::Binding& binding, const std::string& organization_name) const;
  void mark_not_synced(const folders::Binding& binding);

  // Call sites of the next steps: drive removal, mode migration, cache limit.
  void finish_removal(const std::string& ns);
  void migrate();
  void enforce_cache();

  // --- turning drives on and off (drive_switch.cpp) ---
  // `discard` only when turning off: remove the local copy instead of
  // keeping the files; `exclusions` only when turning on (none keeps the
  // current ones). Stops runner threads: a blocking worker only.
  Status set_drive(const std::string& ns, bool enabled, bool discard,
                   const std::optional<std::vector<std::string>>& exclusions);

  // --- exclusions (exclusions.cpp); blocking workers ---
  // Empty without a session or a state database; creates nothing.
  Result<std::vector<selective::ExcludedFolder>> exclusions(const std::string& ns) const;
  // The excluded set as stored, as id texts; wakes the drive's runner.
  Result<std::vector<std::string>> set_exclusions(const std::string& ns, const std::vector<std::string>& ids);
  Result<std::vector<std::string>> include(const std::string& ns, const NodeId& node);

  // --- folders to open (removal.cpp) ---
  std::optional<std::string> synced_folder(const std::string& ns) const;
  // The drive's folder, else a streaming drive's, else the sync root; never
  // an empty path.
  std::filesystem::path folder_of(const std::optional<std::string>& ns) const;

  // --- the drive list and the account's switches (drives.cpp) ---
  DrivesView drives() const;
  Status dismiss(const std::optional<std::vector<std::string>>& namespaces);
  Status finish_setup();
  Status set_new_team_drives(bool enabled);
  folders::Switches notifications() const;
  Status set_notifications(const folders::Switches& switches);
  Status set_overlays(bool enabled);
  bool overlays_enabled() const;

  // --- streaming mode and its cache (streaming.cpp) ---
  StreamingView streaming() const;
  // Switching on fails with "streaming unavailable" on this desktop.
  Status set_streaming(bool enabled, bool keep_copy);
  // The body of "sync-migrate".
  void run_migration();
  // Error::InvalidValue "cache limit" below 0.
  Status set_stream_cache(std::optional<std::int64_t> limit);
  void keep_downloaded(const std::string& ns, const NodeId& node, bool keep);
  void remove_download(const std::string& ns, const NodeId& node);

  // --- caches (manager.cpp); blocking workers ---
  std::vector<cache::CacheEntry> cache_report(const std::optional<std::filesystem::path>& web_data) const;
  // A result for "unusedStores" and "statistics" only.
  std::optional<cache::Cleared> clear_cache(cache::CacheKind kind);

  // --- sign-out and device wipe (sign_out.cpp) ---
  // On the sign-out thread the shell starts.
  void session_ended(const std::string& reason);
  // Starts "device-wipe" unless one runs.
  void wipe();
  // The body of "device-wipe".
  void run_wipe();
  void remove_domains();
  void disconnect_domains(const std::string& label);

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::shared_ptr<Overlays>& overlays() const { return overlays_; }
  const std::shared_ptr<provider::ProviderServer>& provider() const { return provider_; }
  const std::shared_ptr<Bandwidth>& bandwidth() const { return bandwidth_; }
  // A copy of the configuration in memory.
  folders::SyncConfig config() const;
  // The namespace ids that have a runner entry, live or finished.
  std::vector<std::string> running() const;

 private:
  friend class SyncManagerTestAccess;
  SyncManager(std::shared_ptr<AppHandle> app, std::filesystem::path data_dir, const std::filesystem::path& home,
              std::shared_ptr<Session> session, Starters starters);

  void attach_loop(std::uint64_t generation);
  // Records how an attach of `generation` ended, from the loop and from
  // "sync-refresh" alike: a failure is shown in the status and brings the
  // loop's next round to kRetryAfter from now. Returns whether it succeeded.
  bool attached(std::uint64_t generation, const Status& result);
  // The signed-in user id; none without a session or with an empty id.
  std::optional<std::string> user_id() const;
  // The body of set_drive; `refresh_after` asks for an attach once the
  // drive is no longer marked as being switched.
  Status switch_drive(const std::string& ns, bool enabled, bool discard,
                      const std::optional<std::vector<std::string>>& exclusions, bool& refresh_after);
  Status start_runner(std::uint64_t generation, const std::string& account, const Planned& entry,
                      const folders::Binding& binding, const std::string& label,
                      const std::shared_ptr<HttpRemote>& remote, bool paused);
  void on_report(const std::string& ns, const GenerationCell& generation, const NamespaceStatus& report);

  std::shared_ptr<AppHandle> app_;
  std::filesystem::path data_dir_;
  std::filesystem::path root_;
  std::shared_ptr<Session> session_;
  SyncSettings settings_;
  Starters starters_;

  RunState run_;
  StatusFeed feed_;
  std::mutex attach_mu_;
  // The long polls of every drive, held on one thread made by the first
  // attach and kept by the later ones, so that drives started by different
  // attaches answer on one beat; under attach_mu_.
  std::shared_ptr<runner::PollHub> poll_hub_;

  std::shared_ptr<Bandwidth> bandwidth_;
  std::shared_ptr<Overlays> overlays_;
  std::shared_ptr<provider::ProviderServer> provider_;
  std::unique_ptr<const StreamCache> stream_cache_;
  std::unique_ptr<const CacheKeeper> caches_;
  std::unique_ptr<DeviceWipe> wipe_;
};

// The plan entry of a listed drive; the organization's name from the list,
// else the drive's own name.
Planned plan_entry(const ApiNamespace& ns, const std::vector<ApiOrganization>& organizations);
// The device label: the service's name for this device unless it is empty
// or the service's placeholder "Ulo Zivud Oriraru"; otherwise `fallback`.
std::string device_label(const Result<std::optional<ApiDevice>>& device, const std::function<std::string()>& fallback);
// The sign-out reason text for a runner's reason, and the runners' stop
// reason for a sign-out's reason text (sign_out.cpp holds the one table).
std::string sign_out_reason(const std::optional<SyncReason>& reason);
SyncReason stop_reason_for(std::string_view reason);

}  // namespace drive::sync
