// Streaming mode on this desktop: refused, its view, a recorded migration
// carried out on real runners, and the cache limit over streaming drives
// registered as provider entries (nothing else here registers one).
#include "drive/core/time.h"
#include "drive/stream/stream_drive.h"
#include "drive/stream/stream_store.h"
#include "sync/flows_rig.h"

namespace drive::sync::testing {
namespace {

using fake::Endpoint;
using namespace std::chrono_literals;

// Fixture with a gate in front of the migration's body, so a test can bring the drives into a
// chosen state before the switch looks at them. The gate's fields are shared with the held thread
// under gate_mu.
class Streaming : public FlowRig {
 protected:
  void TearDown() override {
    // Both holds are lifted before the base tears down, so that no thread is still waiting at the
    // gate or on a held download.
    release_migration();
    service->release(Endpoint::GetBlock);
    FlowRig::TearDown();
  }
  // Holds the body of "sync-migrate" until `let_migrate`.
  void hold_migration() {
    // The starter is copied into the new one, which passes each other thread name straight on to
    // it.
    auto inner = threads.starter();
    starters.thread = [this, inner](const std::string& name, ThreadBody body) {
      if (name != "sync-migrate") return inner(name, std::move(body));
      // The wait is inside the started thread, not before it: migrate() returns at once, and the
      // thread carries its usual name.
      return inner(name, [this, body = std::move(body)] {
        {
          std::unique_lock lock(gate_mu);
          // The predicate covers spurious wake-ups and a release that came before the thread got
          // here. Nothing sets let_migrate back, so later migrations in the same test pass
          // straight through.
          gate_cv.wait(lock, [&] { return let_migrate; });
        }
        body();
      });
    };
  }
  void release_migration() {
    {
      // The flag changes under the mutex; otherwise a waiter between its check and its sleep could
      // miss the notification.
      std::lock_guard lock(gate_mu);
      let_migrate = true;
    }
    gate_cv.notify_all();
  }
  // Passes on the starters as they stand, so the gate and a test's own runner or clock have to be
  // set before this call.
  std::shared_ptr<SyncManager> make_held() {
    manager = SyncManager::create(window_app, data(), home(), session, starters);
    manager->on_status([this](const SyncStatus&) { signal.notify(); });
    flow_session->manager = manager;
    return manager;
  }

  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool let_migrate = false;
};

TEST_F(Streaming, RefusedOnThisDesktopAndNothingToDoWithoutARecord) {
  make_flows();
  auto view = manager->streaming();
  EXPECT_EQ(json::dump(json::Json(view)).value(),
            "{\"supported\":false,\"bundled\":false,\"enabled\":false,\"migrating\":null,\"cacheBytes\":0,"
            "\"cacheLimit\":null,\"waiting\":0}");
  // With the file gone, its absence after the refused call shows that set_streaming returned
  // before it touched the settings.
  fs::remove(data() / "sync.json");
  auto on = manager->set_streaming(true, true);
  ASSERT_FALSE(on.ok());
  EXPECT_EQ(on.error().to_string(), "invalid value: streaming unavailable");
  EXPECT_FALSE(fs::exists(data() / "sync.json"));

  // Switching off what is already off still saves and emits once, but leaves no record, so
  // migrate() starts no thread.
  const auto emitted = window_app->count("sync://status");
  ASSERT_TRUE(manager->set_streaming(false, false).ok());
  EXPECT_TRUE(fs::exists(data() / "sync.json"));
  EXPECT_EQ(window_app->count("sync://status"), emitted + 1);
  EXPECT_EQ(threads.started("sync-migrate"), 0);
  EXPECT_FALSE(manager->config().migration);
}

// A migration to streaming found in "sync.json" waits for a syncing drive,
// discards the stores with nothing left to sync, keeps the one with work
// left, and leaves the drives unsynced; switching back brings the runners.
TEST_F(Streaming, ARecordedMigrationRunsBothWays) {
  // The record is on disk before the manager exists, like one left by an earlier run: to
  // streaming, without keeping the copies.
  folders::SyncConfig c;
  c.finish_setup(server(), account());
  c.migration = folders::Migration{true, false};
  ASSERT_TRUE(c.save(data() / "sync.json").ok());
  // The team drive: a runner that never reports, over a store with an
  // import queued.
  starters.runner = [](RunnerConfig cfg, Store s, HttpRemote r, StatusSink k, bool p) -> Result<RunnerHandle> {
    // Every drive but the team one gets a real runner.
    if (cfg.kind != "team") return runner::spawn(std::move(cfg), std::move(s), std::move(r), std::move(k), p);
    Import imp;
    imp.parent_id = NodeId::from_bytes(cfg.identity.namespace_id.bytes());
    imp.name = "waiting.txt";
    imp.source = "/nowhere/waiting.txt";
    // Queued before the threads start, and no thread ever works on it, so has_unsynced_changes
    // stays true and run_migration must keep this store. The source path therefore never has to
    // exist.
    DRIVE_TRY(s.intend(Intent::Import{imp}, now_ms()));
    return runner::spawn_threads(
        cfg.identity.namespace_id, Clock::system(), [](WakeSender, StopFlag, ChangeCursor) {},
        [](WakeReceiver rx, StopFlag stop, ChangeCursor) {
          // Swallows each wake until the stop flag is set or the sender is gone, so the runner
          // never reports but can still be stopped.
          while (!stop->load() && rx.recv().status != Received::Disconnected) {
          }
          return Exit::Stopped;
        });
  };
  starters.clock = clock;
  hold_migration();
  // A held block download keeps the personal drive in Syncing, which is what the migration has to
  // wait for.
  service->hold(Endpoint::GetBlock);
  remote_file(seeded.personal, "big.bin", "content");
  make_held()->start();
  // The gate opens only when the download hangs and both runners are up. Opened earlier, the
  // migration could find nothing to wait for and finish at once.
  ASSERT_TRUE(signal.wait([&] { return service->held(Endpoint::GetBlock) == 1; }));
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::Syncing));
  ASSERT_TRUE(signal.wait([&] { return manager->running().size() == 2u; }));

  release_migration();
  // One sleep on the test clock proves that the body has looked and found the drives unsettled;
  // the store must still be there at that point.
  ASSERT_TRUE(signal.wait([&] { return clock->sleeps.load() >= 1; }));
  EXPECT_TRUE(fs::exists(store_of(seeded.personal)));
  service->release(Endpoint::GetBlock);
  // Idle means the download is finished, so the store has nothing left to sync and may be
  // discarded.
  ASSERT_TRUE(wait_idle(seeded.personal));
  // Each look moves the clock past the wait in progress.
  ASSERT_TRUE(signal.wait([&] {
    clock->inner.advance(1s);
    return !manager->config().migration;
  }));
  // The record vanishes before the thread has emitted and refreshed, so its end is waited for
  // separately.
  ASSERT_TRUE(threads.ended("sync-migrate"));

  EXPECT_FALSE(fs::exists(store_of(seeded.personal)));
  EXPECT_TRUE(fs::exists(store_of(seeded.team)));
  // One report only: the personal folder was to go but stays on disk, while the team drive is
  // skipped before its folder is looked at.
  EXPECT_EQ(window_app->payloads("native-error"), std::vector<json::Json>{json::Json("provider.trash")});
  auto cfg = folders::SyncConfig::load(data() / "sync.json", root()).config;
  EXPECT_TRUE(cfg.streaming);
  EXPECT_FALSE(cfg.migration);
  // The personal folder still exists, so it is recorded as a copy; the team binding was not
  // touched.
  EXPECT_TRUE(binding(cfg, seeded.personal)->copy);
  EXPECT_FALSE(binding(cfg, seeded.team)->copy);
  EXPECT_TRUE(fs::exists(personal_dir() / "big.bin"));
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::NotSynced));
  EXPECT_TRUE(manager->streaming().enabled);

  // Back to mirror mode: no copies recorded, the runners return.
  ASSERT_TRUE(manager->set_streaming(false, false).ok());
  ASSERT_TRUE(signal.wait([&] { return !manager->config().migration && !manager->config().streaming; }));
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  for (const auto& b : manager->config().bindings) {
    // The way back clears the marks of all the account's bindings, including the personal drive's
    // copy set above.
    EXPECT_FALSE(b.copy);
    EXPECT_FALSE(b.copy_folder);
  }
  EXPECT_TRUE(signal.wait([&] { return manager->running().size() == 2u; }));
}

TEST_F(Streaming, WithoutASessionTheRecordStays) {
  folders::SyncConfig c;
  c.migration = folders::Migration{true, true};
  ASSERT_TRUE(c.save(data() / "sync.json").ok());
  // With no user to be had, run_migration returns after the wait and before any store or setting
  // is changed.
  session->set_present(false);
  make_flows()->migrate();
  ASSERT_TRUE(threads.ended("sync-migrate"));
  // The thread did run and end, so the unchanged record below comes from the early return and not
  // from a migration that never started.
  EXPECT_EQ(threads.started("sync-migrate"), 1);
  auto cfg = folders::SyncConfig::load(data() / "sync.json", root()).config;
  EXPECT_EQ(cfg.migration, (folders::Migration{true, true}));
  EXPECT_FALSE(cfg.streaming);
  EXPECT_EQ(manager->streaming().migrating, true);
}

// A streaming database with `files` cached files of `size` bytes, fetched
// in order.
std::shared_ptr<StreamDrive> cached(const fs::path& db, int files, int size, std::vector<NodeId>* ids = nullptr) {
  auto opened = StreamStore::open(db);
  EXPECT_TRUE(opened.ok());
  std::shared_ptr<StreamStore> store(std::move(*opened));
  // The tables are created without IF NOT EXISTS, so the path must lead to a new database that
  // does not hold them yet.
  std::string sql =
      "CREATE TABLE items (id TEXT PRIMARY KEY, parent_id TEXT, kind TEXT, size INTEGER, removed INTEGER NOT NULL"
      " DEFAULT 0, change INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE materialized (node_id TEXT PRIMARY KEY, fetched_at INTEGER);"
      "CREATE TABLE writes (node_id TEXT PRIMARY KEY);"
      "CREATE TABLE pins (node_id TEXT PRIMARY KEY, pinned_at INTEGER);"
      "CREATE TABLE stream_state (singleton INTEGER PRIMARY KEY, change INTEGER NOT NULL);"
      "INSERT INTO stream_state VALUES (1, 0);";
  for (int i = 0; i < files; ++i) {
    // Each default-made id has to be a new one, as it becomes the primary key in two tables.
    const NodeId id;
    if (ids) ids->push_back(id);
    // fetched_at runs from 1 upwards, so the first file is the one fetched longest ago.
    sql += "INSERT INTO items (id, parent_id, kind, size) VALUES ('" + id.to_string() + "', NULL, 'file', " +
           std::to_string(size) + ");INSERT INTO materialized VALUES ('" + id.to_string() + "', " +
           std::to_string(i + 1) + ");";
  }
  EXPECT_TRUE(store->lock().connection().exec(sql).ok());
  return std::make_shared<StreamDrive>(store);
}

TEST_F(Streaming, TheCacheLimitAsksTheDrivesInOrderUntilTheExcessIsCovered) {
  make_flows();
  fs::create_directories(data() / "stores");
  const NamespaceId a, b;
  std::vector<NodeId> in_a;
  manager->provider()->add(std::make_shared<provider::Entry>(
      provider::Entry{"a", "", cached(data() / "stores" / "a.stream.sqlite", 3, 100, &in_a), a}));
  manager->provider()->add(std::make_shared<provider::Entry>(
      provider::Entry{"b", "", cached(data() / "stores" / "b.stream.sqlite", 5, 100), b}));
  // Three files of 100 in the first drive and five in the second: 300 + 500 = 800.
  EXPECT_EQ(manager->streaming().cache_bytes, 800);
  // Each file asked to be evicted gives one "native-error", so the count of these is the count of
  // files.
  auto evicted = [&] { return window_app->count("native-error"); };

  // 800 against 600: the first drive shrinks to 100 (two files), which
  // covers the excess; the second is not asked.
  ASSERT_TRUE(manager->set_stream_cache(600).ok());
  ASSERT_TRUE(threads.ended("stream-cache"));
  // The excess is 800 - 600 = 200, and the first drive's 300 cover it with two files of 100.
  EXPECT_EQ(evicted(), 2u);
  // 800 against 100: the first to 0 (three), the second to 100 (four).
  ASSERT_TRUE(manager->set_stream_cache(100).ok());
  ASSERT_TRUE(threads.ended("stream-cache"));
  // The sum starts from 800 again, as asking for an eviction frees nothing here. The excess of 700
  // takes 300 from the first drive and 400 from the second, seven files on top of the earlier two.
  EXPECT_EQ(evicted(), 2u + 7u);
  for (const auto& p : window_app->payloads("native-error")) EXPECT_EQ(p, json::Json("provider.evict"));
  EXPECT_EQ(threads.started("stream-cache"), 2);
  // Without a limit enforce_cache does nothing, so the number of threads stays at two.
  ASSERT_TRUE(manager->set_stream_cache(std::nullopt).ok());
  EXPECT_EQ(threads.started("stream-cache"), 2);
  // Refused before it is stored, so the config on disk still has no limit.
  ASSERT_FALSE(manager->set_stream_cache(-1).ok());
  EXPECT_FALSE(folders::SyncConfig::load(data() / "sync.json", root()).config.stream_cache_bytes);

  // Kept downloads: pinned through the entry; a drive without one starts
  // nothing.
  manager->keep_downloaded(NamespaceId().to_string(), in_a[0], true);
  manager->remove_download(NamespaceId().to_string(), in_a[0]);
  EXPECT_EQ(threads.started("stream-pin") + threads.started("stream-evict"), 0);
  manager->keep_downloaded(a.to_string(), in_a[0], true);
  ASSERT_TRUE(threads.ended("stream-pin"));
  auto drive = manager->provider()->by_namespace(a.to_string())->stream;
  EXPECT_TRUE(drive->is_pinned(in_a[0]).value());
  manager->remove_download(a.to_string(), in_a[0]);
  ASSERT_TRUE(threads.ended("stream-evict"));
  EXPECT_FALSE(drive->is_pinned(in_a[0]).value());
  // Nine from the two limits and one for the download just removed, which also lost its pin.
  EXPECT_EQ(evicted(), 10u);
}

}  // namespace
}  // namespace drive::sync::testing
