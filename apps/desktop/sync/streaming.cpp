// The switch between mirror and streaming mode, and the streaming cache's
// controls (StreamCache does the work). Streaming is refused on this
// desktop; a recorded switch (a "migration" in "sync.json", also one left by
// an earlier run) is carried out on "sync-migrate": it waits until the
// drives of the mode being left are settled, then discards their state and
// records what stays on disk, and finally flips the mode.
#include <sys/stat.h>

#include <system_error>

#include "drive/stream/stream_store.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

// The wait between two looks at whether the drives have settled. It is slept on the starters'
// clock, so a clock put in there decides when it ends.
constexpr auto kSettleStep = std::chrono::seconds(1);

// With the error_code overload a failed look gives false instead of an exception, so a missing or
// unreadable folder counts as no folder.
bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

StreamingView SyncManager::streaming() const {
  StreamingView v;
  folders::SyncConfig c = config();
  v.enabled = c.streaming;
  // Holds the mode being moved to, so false means a move back to mirror mode; without a record it
  // stays empty.
  if (c.migration) v.migrating = c.migration->streaming;
  v.cache_limit = c.stream_cache_bytes;
  if (const auto usage = stream_cache_->usage()) v.cache_bytes = usage->first;
  v.waiting = run_.waiting();
  return v;
}

Status SyncManager::set_stream_cache(std::optional<std::int64_t> limit) {
  // A negative limit or a failed save returns here, before the cache is touched.
  DRIVE_TRY(settings_.set_stream_cache(limit));
  enforce_cache();
  return ok();
}

void SyncManager::enforce_cache() {
  // An unset limit enforces nothing, whereas 0 is a limit like any other.
  if (const std::optional<std::int64_t> limit = settings_.stream_cache_limit()) stream_cache_->enforce(*limit);
}

void SyncManager::keep_downloaded(const std::string& ns, const NodeId& node, bool keep) {
  stream_cache_->keep_downloaded(ns, node, keep);
}

void SyncManager::remove_download(const std::string& ns, const NodeId& node) {
  stream_cache_->remove_download(ns, node);
}

Status SyncManager::set_streaming(bool enabled, bool keep_copy) {
  if (enabled) return Error::invalid_value("streaming unavailable");
  DRIVE_TRY(settings_.edit([&](folders::SyncConfig& config) {
    // A record is made only if there is something to leave: streaming is on, or a switch is still
    // pending. A pending switch to streaming is thereby replaced by one to mirror mode. Otherwise
    // the config is just saved and migrate() finds nothing to do.
    if (config.streaming || config.migration) config.migration = folders::Migration{false, keep_copy};
    return settings_.save(config);
  }));
  emit();
  migrate();
  return ok();
}

void SyncManager::migrate() {
  if (!settings_.read([](const folders::SyncConfig& config) { return config.migration.has_value(); })) return;
  // After a true answer each way out has to reach end_migration: the thread's body does it, or the
  // branch below if no thread could be started.
  if (!run_.begin_migration()) return;
  // The thread is detached, so it carries its own reference to keep the manager alive until the
  // body ends.
  auto self = shared_from_this();
  auto thread = starters_.thread("sync-migrate", [self] {
    self->run_migration();
    self->run_.end_migration();
    self->emit();
    self->refresh();
  });
  if (!thread.ok()) {
    run_.end_migration();
    return;
  }
  thread->detach();
}

void SyncManager::run_migration() {
  for (;;) {
    // Read anew on each pass: set_streaming may replace the record during the wait, and with it
    // the set of drives waited for.
    const std::optional<folders::Migration> m = settings_.copy().migration;
    if (!m) return;
    if (run_.settled(m->streaming)) break;
    emit();
    starters_.clock->sleep_for(kSettleStep);
  }
  const std::optional<folders::Migration> m = settings_.copy().migration;
  if (!m) return;
  const auto user = user_id();
  // Without a user the record stays in the config, and a later migrate() can take it up.
  if (!user) return;
  const std::string server = session_->api_base();

  if (m->streaming) {
    for (const auto& ns : running()) {
      stop_runner(ns);
      auto found = identity(*user, ns);
      if (!found.ok()) continue;
      const fs::path& db = found->second;
      // A store is discarded only on proof that nothing is left to sync. If the question itself
      // fails, the store stays.
      bool discard = false;
      if (auto store = Store::open_existing(db); store.ok()) {
        auto unsynced = store->has_unsynced_changes();
        discard = unsynced.ok() && !*unsynced;
      } else {
        // For a store that does not open, lstat must find nothing at the path; it does not follow
        // links, so a dangling link still counts as present.
        struct stat st {};
        discard = ::lstat(db.c_str(), &st) != 0;
      }
      // A drive with work left keeps its store and its binding as they are, though its runner is
      // stopped and the mode still changes.
      if (!discard) continue;
      (void)Store::destroy(db);
      const std::optional<fs::path> folder = settings_.read([&](const folders::SyncConfig& config) {
        const auto* b = config.find(server, *user, ns);
        return b ? std::optional<fs::path>(b->folder) : std::nullopt;
      });
      bool copy = false;
      if (folder) {
        copy = is_dir(*folder);
        // Nothing here moves a folder to the trash: the page hears of it.
        if (!m->keep_copy && copy) report("provider.trash");
      }
      settings_.edit([&](folders::SyncConfig& config) {
        for (auto& b : config.bindings) {
          if (b.server != server || b.account != *user || b.namespace_id != ns) continue;
          // True whenever the folder is still on disk, also with keep_copy false.
          b.copy = copy;
          b.copy_folder.reset();
        }
        (void)settings_.save(config);
      });
    }
  } else {
    for (const auto& ns : run_.streaming()) {
      // The worker and the provider entry go first, so that neither uses the database when it is
      // destroyed.
      stop_runner(ns);
      (void)provider_->remove(ns);
      auto account = AccountId::from_str(*user);
      auto namespace_id = NamespaceId::from_str(ns);
      if (account.ok() && namespace_id.ok()) {
        StoreIdentity id{server, *account, *namespace_id};
        (void)StreamStore::destroy(data_dir_ / "stores" / stream::file_name(id));
      }
    }
    settings_.edit([&](folders::SyncConfig& config) {
      for (auto& b : config.bindings) {
        // Clears the marks on all bindings of this account, not just on the drives that were
        // streaming.
        if (b.server != server || b.account != *user) continue;
        b.copy = false;
        b.copy_folder.reset();
      }
      (void)settings_.save(config);
    });
  }
  // The flip comes last: a run cut short before it leaves the record in place, and the next one
  // starts over from it.
  settings_.edit([&](folders::SyncConfig& config) {
    config.streaming = m->streaming;
    config.migration.reset();
    (void)settings_.save(config);
  });
}

}  // namespace drive::sync
