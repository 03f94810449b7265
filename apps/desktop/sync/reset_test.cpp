// A reset "sync.json" or a deleted drive folder never reads as "everything
// was deleted".
#include "desktop/sync/sync_rig.h"

namespace drive::sync::testing {
namespace {

class Reset : public SyncRig {
 protected:
  // Sets up, syncs one file of the personal drive up, and stops.
  void sync_one_file() {
    set_up_before();
    make()->start();
    ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
    write_file(root() / "Example Org" / "kept.txt", "keep me");
    ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("kept.txt") == 1; }));
    ASSERT_TRUE(signal.wait([&] {
      auto st = status_of(seeded.personal);
      return st && st->state == SyncState::UpToDate && st->pending == 0;
    }));
    manager->stop();
    ASSERT_TRUE(threads.quiet());
    manager.reset();
  }
};

// Without a good copy to recover it from.
TEST_F(Reset, GarbageConfigUnderASyncedDriveIsKeptAsideAndBindsANewFolder) {
  sync_one_file();
  write_file(data() / "sync.json", "{ garbage");
  fs::remove(data() / "sync.bak");
  make()->start();
  EXPECT_TRUE(fs::exists(data() / "sync.invalid"));
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));
  const auto s = manager->status();
  EXPECT_TRUE(s.setup_needed);  // asked again, and told why
  EXPECT_TRUE(s.message);
  const auto config = manager->config();
  const auto* b = config.find(server(), seeded.account.to_string(), seeded.personal.to_string());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->folder, root() / "Example Org (2)");
  // The old folder and the service keep the file; the stale store is gone.
  EXPECT_TRUE(fs::exists(root() / "Example Org" / "kept.txt"));
  EXPECT_EQ(remote_names(seeded.personal).count("kept.txt"), 1u);
  auto id = manager->identity(seeded.account.to_string(), seeded.personal.to_string());
  ASSERT_TRUE(id.ok());
  EXPECT_FALSE(fs::exists(id->second));
}

TEST_F(Reset, FolderDeletedWhileStoppedShowsErrorAndDeletesNothing) {
  sync_one_file();
  fs::remove_all(root() / "Example Org");
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::Error));
  EXPECT_NE(status_of(seeded.personal)->message->find("drive folder is missing"), std::string::npos);
  EXPECT_FALSE(fs::exists(root() / "Example Org"));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  EXPECT_EQ(remote_names(seeded.personal).count("kept.txt"), 1u);
  EXPECT_EQ(manager->status().state, SyncState::Error);
}

}  // namespace
}  // namespace drive::sync::testing
