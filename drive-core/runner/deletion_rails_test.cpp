// The deletion rails: a drive folder whose disk is unmounted (a real tmpfs
// mount, with the runner kept and restarted), a folder emptied by hand, and
// one plan that would trash most of the drive. Each holds until the folder
// is back or the user retries; nothing is lost while it waits.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/runner/deletion_rails.h"
#include "runner_rig.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using runner_testing::Listing;
using runner_testing::RunnerRig;
using runner_testing::write_file;

TEST(DeletionRails, TheRulesAtTheirBounds) {
  struct Case {
    std::uint64_t trashed, synced;
    bool mass;
  };
  for (const Case& c : std::vector<Case>{{99, 99, false},
                                         {100, 200, false},
                                         {100, 199, true},
                                         {101, 200, true},
                                         {1000, 1000, true},
                                         {150, 400, false}}) {
    EXPECT_EQ(runner::mass_deletion(c.trashed, c.synced), c.mass) << c.trashed << " of " << c.synced;
  }

  const FolderIdentity disk{7, 2};
  const FolderIdentity under{5, 90};
  struct Folder {
    const char* what;
    std::optional<FolderIdentity> bound;
    FolderIdentity before, after;
    bool found_nothing, had_synced, suspect;
  };
  for (const Folder& c : std::vector<Folder>{
           {"as bound", disk, disk, disk, false, true, false},
           {"first scan", std::nullopt, under, under, false, true, false},
           {"first scan, empty over synced items", std::nullopt, under, under, true, true, true},
           {"empty, nothing synced on disk before", disk, disk, disk, true, false, false},
           {"empty over synced items", disk, disk, disk, true, true, true},
           {"another disk", disk, under, under, false, false, true},
           {"unmounted during the walk", disk, disk, under, false, true, true},
       }) {
    EXPECT_EQ(runner::folder_suspect(c.bound, c.before, c.after, c.found_nothing, c.had_synced), c.suspect) << c.what;
  }
}

// Mounts made by a test, taken down again (last first) however it ends.
class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  ~Mounts() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) (void)::umount2(it->c_str(), MNT_DETACH);
  }

  // False when this process may not mount (the test then skips).
  bool tmpfs(const fs::path& at) { return add(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16m"), at); }
  bool bind(const fs::path& from, const fs::path& at) {
    return add(::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), at);
  }
  void unmount(const fs::path& at) {
    ASSERT_EQ(::umount2(at.c_str(), 0), 0) << std::strerror(errno);
    points_.erase(std::find(points_.begin(), points_.end(), at));
  }

 private:
  bool add(int rc, const fs::path& at) {
    if (rc != 0) return false;
    points_.push_back(at);
    return true;
  }
  std::vector<fs::path> points_;
};

// The rig's drive folder is a mount point of a disk (a tmpfs, bound onto
// it so that it can be unmounted from the folder and come back as it was),
// holding a few synced files.
struct MountedDrive {
  RunnerRig rig;
  Mounts mounts;
  fs::path disk = rig.dir / "usb";
  bool mounted = false;
  Listing synced;  // the folder once settled

  // `left_under`: a file in the folder itself, hidden while the disk is on it.
  explicit MountedDrive(bool left_under) {
    fs::create_directories(disk);
    if (left_under) write_file(rig.at("left-behind.txt"), "under the mount");
    if (!mounts.tmpfs(disk)) return;
    mounted = mounts.bind(disk, rig.folder);
    if (!mounted) return;
    write_file(rig.at("a.txt"), "alpha");
    write_file(rig.at("b.txt"), "beta");
    write_file(rig.at("docs/c.txt"), "gamma");
  }

  void settle() {
    rig.settle();
    synced = rig.disk();
    ASSERT_EQ(synced.size(), 4u);
  }

  // A failed cycle as the loop takes it: its status, then the wait.
  void fail_cycle() {
    auto r = rig.cycle();
    ASSERT_FALSE(r.ok());
    Exit exit = Exit::Stopped;
    EXPECT_TRUE(rig.access().on_failure(r.error(), exit));
  }

  void expect_held() {
    const NamespaceStatus& s = rig.access().status();
    EXPECT_EQ(s.state, SyncState::Error);
    EXPECT_EQ(s.message, runner::folder_hold_text(rig.folder.string()));
    EXPECT_EQ(rig.remote(), synced);
    EXPECT_EQ(rig.tree(Tree::Local), synced);
    EXPECT_EQ(rig.service->counters().requests_to(fake::Endpoint::TrashNode), 0u);
  }
};

TEST(DeletionRails, AFolderUnmountedWhileTheRunnerRunsHoldsUntilTheDiskIsBack) {
  MountedDrive d(false);
  if (!d.mounted) GTEST_SKIP() << "mounting is not permitted here";
  d.settle();

  d.mounts.unmount(d.rig.folder);
  ASSERT_TRUE(d.rig.disk().empty());
  // No local wake: the changed identity alone makes the next cycle look.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    d.fail_cycle();
    d.expect_held();
  }

  ASSERT_TRUE(d.mounts.bind(d.disk, d.rig.folder));
  d.rig.settle();
  EXPECT_EQ(d.rig.disk(), d.synced);
  EXPECT_EQ(d.rig.service->counters().requests_to(fake::Endpoint::TrashNode), 0u);
  d.rig.expect_agree();
}

TEST(DeletionRails, AFolderUnmountedWhileStoppedHoldsAfterTheRestartUntilTheUserRetries) {
  MountedDrive d(true);
  if (!d.mounted) GTEST_SKIP() << "mounting is not permitted here";
  d.settle();

  d.rig.runner.reset();
  d.mounts.unmount(d.rig.folder);
  // Not empty: only the folder's identity, kept by the store, tells.
  d.rig.restart();
  d.fail_cycle();
  d.expect_held();
  d.rig.touched();
  d.fail_cycle();
  d.expect_held();

  // The user's retry takes the folder as it now is.
  d.rig.access().handle(Wake::Confirm);
  d.rig.settle();
  EXPECT_EQ(d.rig.remote(), d.rig.disk());
  EXPECT_EQ(d.rig.remote().count("left-behind.txt"), 1u);
  EXPECT_EQ(d.rig.remote().count("a.txt"), 0u);
  d.rig.expect_agree();
  // ... and binds it: a restart over it holds nothing.
  d.rig.restart();
  d.rig.settle();
}

TEST(DeletionRails, AFolderEmptiedHoldsItsSyncedItemsUntilTheUserRetries) {
  RunnerRig rig;
  write_file(rig.at("a.txt"), "alpha");
  write_file(rig.at("sub/b.txt"), "beta");
  rig.settle();
  const Listing synced = rig.disk();

  fs::remove_all(rig.at("a.txt"));
  fs::remove_all(rig.at("sub"));
  rig.touched();
  auto r = rig.cycle();
  ASSERT_FALSE(r.ok());
  Exit exit = Exit::Stopped;
  EXPECT_TRUE(rig.access().on_failure(r.error(), exit));
  EXPECT_EQ(rig.access().status().state, SyncState::Error);
  EXPECT_EQ(rig.access().status().message, runner::folder_hold_text(rig.folder.string()));
  EXPECT_EQ(rig.remote(), synced);

  // A retry that only makes everything due (a changed selection, a drive
  // switched) is not the user's word.
  rig.access().handle(Wake::Retry);
  EXPECT_FALSE(rig.cycle().ok());
  EXPECT_EQ(rig.remote(), synced);

  rig.access().handle(Wake::Confirm);
  rig.settle();
  EXPECT_TRUE(rig.remote().empty());
  rig.expect_agree();
}

TEST(DeletionRails, APlanTrashingMostOfTheDriveHoldsItsTrashUntilTheUserRetries) {
  RunnerRig rig;
  for (int i = 0; i < 120; ++i) write_file(rig.at("photos/p" + std::to_string(i) + ".jpg"), "photo " + std::to_string(i));
  for (int i = 0; i < 6; ++i) write_file(rig.at("doc" + std::to_string(i) + ".txt"), "doc " + std::to_string(i));
  rig.settle();

  // A smaller share goes on as ever.
  for (int i = 0; i < 5; ++i) fs::remove(rig.at("doc" + std::to_string(i) + ".txt"));
  rig.touched();
  rig.settle();
  EXPECT_EQ(rig.remote().count("doc0.txt"), 0u);
  const std::uint64_t trashed_before = rig.service->counters().requests_to(fake::Endpoint::TrashNode);

  // One trash of the folder would take 121 of the 123 synced items, with
  // new.txt, which goes on meanwhile.
  fs::remove_all(rig.at("photos"));
  write_file(rig.at("new.txt"), "new");
  rig.touched();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The hold outlives a restart: it only waits.
    if (round == 1) rig.restart();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(rig.cycle().ok());
      EXPECT_EQ(rig.access().status().state, SyncState::Error);
      EXPECT_EQ(rig.access().status().message, runner::mass_deletion_text(121, 123));
      EXPECT_EQ(rig.service->counters().requests_to(fake::Endpoint::TrashNode), trashed_before);
      EXPECT_EQ(rig.remote().count("photos/p7.jpg"), 1u);
      EXPECT_EQ(rig.remote().count("new.txt"), 1u);
    }
  }

  rig.access().handle(Wake::Confirm);
  rig.settle();
  EXPECT_EQ(rig.remote().count("photos"), 0u);
  EXPECT_EQ(rig.remote().count("photos/p7.jpg"), 0u);
  rig.expect_agree();
}

}  // namespace
}  // namespace drive
