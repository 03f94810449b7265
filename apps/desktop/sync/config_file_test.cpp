// "sync.json" gone wrong between two runs, against the contract service: a
// damaged file gives back every binding, store and setup from its last good
// copy; without one the status says so; a file that cannot be set aside is
// never written over; the wipe still reaches folders of bindings lost with
// an unusable file.
#include "desktop/sync/sync_rig.h"

#include "drive/core/time.h"
#include "drive/testing/fifo.h"
#include "drive/testing/files.h"
#include "drive/wipe/marker.h"

namespace drive::sync::testing {
namespace {

using namespace std::chrono_literals;

class ConfigFile : public SyncRig {
 protected:
  fs::path config_file() const { return data() / "sync.json"; }
  // Stops the manager and waits for every thread it started.
  void end_run() {
    manager->stop();
    ASSERT_TRUE(threads.quiet());
    manager.reset();
  }
  // Waits until the drive has a runner's or a "not_synced" status.
  std::optional<SyncState> settled(const NamespaceId& ns) {
    std::optional<SyncState> seen;
    signal.wait([&] {
      auto st = status_of(ns);
      if (st && (st->state == SyncState::UpToDate || st->state == SyncState::NotSynced)) seen = st->state;
      return seen.has_value();
    });
    return seen;
  }
  fs::path store_of(const NamespaceId& ns) { return manager->identity(seeded.account.to_string(), ns.to_string())->second; }
};

// Zeroed, cut, or a FIFO in its place (which start-up does not wait on):
// the next run syncs the same folders from the same stores, set up as
// before, and downloads nothing again.
TEST_F(ConfigFile, ADamagedFileKeepsEveryBindingStoreAndSetup) {
  const NodeId top = NodeId::from_bytes(seeded.personal.bytes());
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, top, "there.txt", "from there").ok());
  set_up_before();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  const auto bound = manager->config().bindings;
  const fs::path store = store_of(seeded.personal);
  const auto downloads = service->counters().requests_to(fake::Endpoint::GetBlock);
  ASSERT_GE(downloads, 1u);
  end_run();

  for (const char* damage : {"zeroed", "cut", "fifo"}) {
    SCOPED_TRACE(damage);
    const std::string good = drive::testing::read_file(config_file());
    if (std::string(damage) == "zeroed") write_file(config_file(), std::string(good.size(), '\0'));
    if (std::string(damage) == "cut") write_file(config_file(), good.substr(0, good.size() / 2));
    if (std::string(damage) == "fifo") drive::testing::make_fifo(config_file());
    ASSERT_TRUE(drive::testing::returns_despite_fifo(config_file(), [&] { make(); }));
    manager->start();
    EXPECT_EQ(settled(seeded.personal), SyncState::UpToDate);
    EXPECT_EQ(settled(seeded.team), SyncState::UpToDate);
    EXPECT_EQ(manager->config().bindings, bound);
    EXPECT_FALSE(manager->status().setup_needed);
    EXPECT_FALSE(manager->status().message);
    EXPECT_TRUE(fs::exists(store));
    EXPECT_FALSE(fs::exists(root() / "Example Org (2)"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(data() / "sync.invalid")));
    EXPECT_EQ(service->counters().requests_to(fake::Endpoint::GetBlock), downloads);
    end_run();
  }
}

// No good copy either: the defaults, and the status tells why setup is
// asked for again.
TEST_F(ConfigFile, WithoutAGoodCopyTheStatusSaysSo) {
  set_up_before();
  write_file(config_file(), "{\"version\": 3, \"bind");
  fs::remove(data() / "sync.bak");
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));
  const SyncStatus s = manager->status();
  EXPECT_TRUE(s.setup_needed);
  ASSERT_TRUE(s.message);
  EXPECT_NE(s.message->find("sync.json"), std::string::npos);
  EXPECT_EQ(json::Json(s)["message"], *s.message);
}

// An unusable file that cannot be set aside stays as it is: no save, the
// first bind's included, writes over it, and the status says why.
TEST_F(ConfigFile, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
  write_file(config_file(), "garbage");
  fs::create_directories(data() / "sync.invalid" / "full");  // a non-empty directory cannot be replaced
  auto clock = std::make_shared<CountingClock>(signal);
  starters.clock = clock;
  make()->start();
  ASSERT_TRUE(signal.wait([&] { return clock->waits == 1; }));  // the first attach is over
  EXPECT_FALSE(manager->finish_setup().ok());
  manager->set_paused(true);
  EXPECT_EQ(drive::testing::read_file(config_file()), "garbage");
  ASSERT_TRUE(manager->status().message);
  EXPECT_NE(manager->status().message->find("could not be set aside"), std::string::npos);
}

// A file set aside without a good copy: the drive is bound anew beside its
// old folder, which only the set-aside file names. The old binding's folder
// is kept as retired, so the device wipe deletes it too, even once
// "sync.invalid" has been replaced by a later one.
TEST_F(ConfigFile, TheWipeReachesTheFoldersOfBindingsLostWithAnUnusableFile) {
  set_up_before();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  write_file(root() / "Example Org" / "kept.txt", "mine");
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("kept.txt") == 1; }));
  end_run();

  // Readable as JSON, unusable as a record; no copy.
  std::string bad = drive::testing::read_file(config_file());
  bad.replace(bad.find("\"paused\": false"), 15, "\"paused\": \"no\"");
  write_file(config_file(), bad);
  fs::remove(data() / "sync.bak");
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));
  ASSERT_TRUE(manager->finish_setup().ok());
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  const auto config = manager->config();
  const auto* anew = config.find(server(), seeded.account.to_string(), seeded.personal.to_string());
  ASSERT_NE(anew, nullptr);
  EXPECT_EQ(anew->folder, root() / "Example Org (2)");
  ASSERT_TRUE(signal.wait([&] { return fs::exists(root() / "Example Org (2)" / "kept.txt"); }));
  end_run();
  write_file(data() / "sync.invalid", "replaced by a later bad file");

  make();
  service->order_wipe(seeded.device);
  ASSERT_TRUE((WipeMarker{server(), seeded.tokens.refresh_token, now_ms(), WipeStage::Started}).save(data()).ok());
  manager->run_wipe();
  EXPECT_FALSE(fs::exists(root() / "Example Org"));
  EXPECT_FALSE(fs::exists(root() / "Example Org (2)"));
  EXPECT_FALSE(fs::exists(data() / "sync.invalid"));
}

}  // namespace
}  // namespace drive::sync::testing
