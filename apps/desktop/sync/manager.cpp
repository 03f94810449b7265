// SyncManager's construction, the attach loop and the small controls:
// refresh, retry, pause, limits, wake-ups, the drives' store identity and
// the caches (CacheKeeper does the work).
#include <system_error>

#include "sync/drive_steps.h"
#include "desktop/sync/hostname.h"
#include "desktop/sync/sync_manager.h"
#include "sync/watch_filter.h"

namespace drive::sync {

namespace fs = std::filesystem;

// Builds the manager's parts, keeps the drives attached from a loop on its own thread, and passes
// the small controls on to the part that does the work. start() opens a generation in `run_` and
// launches attach_loop(), which repeats a wait, an attach and the filing of its result until the
// generation moves on or the session is gone. refresh() runs one extra attach for the current
// generation and files its result the same way. Pause and limits are kept in `settings_` and
// applied to the limiter, and `attach_mu_` keeps cache clearing and attaches apart.
SyncManager::SyncManager(std::shared_ptr<AppHandle> app, fs::path data_dir, const fs::path& home,
                         std::shared_ptr<Session> session, Starters starters)
    : app_(std::move(app)),
      data_dir_(std::move(data_dir)),
      root_(home / "Ulo Drive"),
      session_(std::move(session)),
      settings_(data_dir_ / "sync.json", root_),
      starters_(std::move(starters)),
      feed_(app_, [this] { return status(); }) {
  // Starters left empty get the system's versions. This comes before the parts below are built,
  // because they are given the clock.
  if (!starters_.clock) starters_.clock = Clock::system();
  if (!starters_.hostname) starters_.hostname = [] { return hostname(); };
  if (!starters_.watcher) {
    // The thread starter is copied, so the lambda stored in `starters_` does not refer back to the
    // object that holds it.
    const auto thread = starters_.thread;
    starters_.watcher = [thread](const fs::path& folder, WakeSender sender, std::shared_ptr<WatchLink> link) {
      watch::WatchOptions options;
      options.link = std::move(link);
      return watch::FolderWatcher::start(folder, watch(std::move(sender)), thread, std::move(options));
    };
  }
  bandwidth_ = std::make_shared<Bandwidth>();
  (void)bandwidth_->set_limits(settings_.limits());
  // The saved pause is applied before any runner exists, so a manager created while paused refuses
  // transfers from the start.
  bandwidth_->pause(settings_.paused());
  provider_ = provider::ProviderServer::create(provider::fp::group_dir(home), starters_.clock, starters_.thread);
  stream_cache_ = std::make_unique<const StreamCache>(provider_, app_, starters_.thread, starters_.clock);
  caches_ = std::make_unique<const CacheKeeper>(data_dir_, settings_, *stream_cache_);
  // The hooks capture plain `this` because shared_from_this() cannot be used until a shared_ptr
  // owns the object, which is after the constructor.
  wipe_ = std::make_unique<DeviceWipe>(data_dir_, root_, settings_, provider_, app_, session_, starters_.clock,
                                       WipeHooks{[this](SyncReason reason) { stop(reason); }, [this] { emit(); }});
  overlays_ = std::make_shared<Overlays>();
}

std::shared_ptr<SyncManager> SyncManager::create(std::shared_ptr<AppHandle> app, fs::path data_dir,
                                                 const fs::path& home, std::shared_ptr<Session> session,
                                                 Starters starters) {
  // The manager must be owned by a shared_ptr: start(), refresh() and sink() take shared or weak
  // references to it.
  return std::shared_ptr<SyncManager>(
      new SyncManager(std::move(app), std::move(data_dir), home, std::move(session), std::move(starters)));
}

SyncManager::~SyncManager() = default;

void SyncManager::start() {
  // Opening the new generation first ends an older loop, and the number is captured so that each
  // loop can tell when it has been replaced.
  const std::uint64_t g = run_.begin();
  auto self = shared_from_this();
  // The loop holds a reference to the manager, so dropping the other references does not end it; a
  // moved generation or a missing session does.
  auto thread = starters_.thread("sync-manager", [self, g] { self->attach_loop(g); });
  if (!thread.ok()) app_->fatal("sync manager thread");
  thread->detach();
  migrate();
  emit();
}

void SyncManager::attach_loop(std::uint64_t g) {
  // A zero delay makes the first round attach at once.
  Duration delay{0};
  for (;;) {
    if (!run_.wait_round(g, *starters_.clock, delay)) return;
    if (!session_->retry_locked()) return;
    // If the generation moved during the attach, attached() drops the result and the next
    // wait_round() ends the loop.
    const bool attached_ok = attached(g, attach(g));
    delay = attached_ok ? Duration(kAttachEvery) : Duration(kRetryAfter);
  }
}

bool SyncManager::attached(std::uint64_t g, const Status& result) {
  std::optional<std::string> error;
  std::optional<Instant> retry_at;
  if (!result.ok()) {
    error = "sync could not start: " + result.error().to_string();
    // Handed to the run state because the failed attach may come from refresh(), outside the loop;
    // the loop's wait is then cut short to this time.
    retry_at = deadline_after(*starters_.clock, kRetryAfter);
  }
  if (run_.attached(g, std::move(error), retry_at)) emit();
  return result.ok();
}

void SyncManager::refresh() {
  if (!session_->retry_locked()) return;
  // Read before the thread starts, so a stop in between makes this attach count as superseded.
  const std::uint64_t g = run_.generation();
  auto self = shared_from_this();
  auto thread = starters_.thread("sync-refresh", [self, g] { (void)self->attached(g, self->attach(g)); });
  if (thread.ok()) thread->detach();
}

void SyncManager::retry() {
  broadcast(Wake::Confirm);
  // With runners present the wake-up is enough. With none, a new start clears the last attach
  // error and attaches at once, provided there is a session.
  const bool none = run_.idle();
  const bool session = session_->retry_locked();
  if (none && session) start();
}

void SyncManager::set_paused(bool paused) {
  // The limiter comes first, so transfers are already refused when the runners wake to a pause.
  // The status goes out last, when the setting it reads has changed.
  bandwidth_->pause(paused);
  settings_.set_paused(paused);
  broadcast(paused ? Wake::Pause : Wake::Resume);
  emit();
}

bool SyncManager::paused() const { return settings_.paused(); }

Status SyncManager::set_limits(Limits limits) {
  DRIVE_TRY(Limits::validate(limits.upload, limits.download));
  // The limiter is set under the settings' lock (it is a leaf below every
  // part), so that two calls at once leave the file and the limiter agreeing.
  return settings_.edit([&](folders::SyncConfig& config) -> Status {
    // The change is made on a copy, so a failed save leaves both the settings in memory and the
    // limiter as they were.
    folders::SyncConfig copy = config;
    copy.bandwidth = limits;
    DRIVE_TRY(settings_.save(copy));
    config = std::move(copy);
    return bandwidth_->set_limits(limits);
  });
}

Limits SyncManager::limits() const { return settings_.limits(); }

void SyncManager::broadcast(Wake wake) { run_.wake_all(wake); }

Result<std::pair<StoreIdentity, fs::path>> SyncManager::identity(const std::string& account,
                                                                const std::string& ns) const {
  // Server, account and drive together name the store file, so the same drive under another
  // account gets another identity. An id that does not parse is returned as an error.
  StoreIdentity id;
  id.server = session_->api_base();
  DRIVE_ASSIGN(id.account, AccountId::from_str(account));
  DRIVE_ASSIGN(id.namespace_id, NamespaceId::from_str(ns));
  fs::path path = data_dir_ / "stores" / store::file_name(id);
  return std::make_pair(std::move(id), std::move(path));
}

Result<Store> SyncManager::open_store(const std::string& account, const std::string& ns) const {
  DRIVE_ASSIGN(auto found, identity(account, ns));
  return open_store_file(found.second, found.first);
}

std::vector<cache::CacheEntry> SyncManager::cache_report(const std::optional<fs::path>& web_data) const {
  return caches_->report(web_data);
}

std::optional<cache::Cleared> SyncManager::clear_cache(cache::CacheKind kind) {
  // Answered before the lock, so a kind that cannot be cleared does not wait for a running attach.
  if (!CacheKeeper::clears(kind)) return std::nullopt;
  // No attach may open or bind a store while unused ones are destroyed.
  std::lock_guard attach_lock(attach_mu_);
  return caches_->clear(kind);
}

folders::SyncConfig SyncManager::config() const { return settings_.copy(); }

std::vector<std::string> SyncManager::running() const { return run_.running(); }

}  // namespace drive::sync
