// End to end: a real drive folder, a real store and the contract service
// over loopback; after every scenario the folder, the store's trees and the
// service agree.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "drive/core/http_error.h"
#include "drive/testing/fs_faults.h"
#include "give_back.h"
#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

class CycleE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.service->remote_create_folder(rig.ns, other(), root(), "docs").value();
    rig.service->remote_write_file(rig.ns, other(), rig.remote_id("docs"), "a.txt", "alpha").value();
    write_file(rig.at("b.txt"), "bravo");
    write_file(rig.at("pics/c.bin"), std::string(300'000, 'c'));
    rig.settle();
  }
  DeviceId other() const { return rig.seeded.other_device; }
  NodeId root() const { return root_of(rig.ns); }

  // Three cycles, ten seconds apart: each ends with nothing queued, in
  // error, with this one notice, which keeps the time it was first seen;
  // `each` checks the folder after every cycle.
  void expect_lasting_notice(const FileError& expected, const std::function<void()>& each) {
    std::optional<std::int64_t> first_seen;
    for (int cycle = 0; cycle < 3; ++cycle) {
      ASSERT_TRUE(rig.cycle().ok());
      const auto& s = rig.access().status();
      each();
      EXPECT_EQ(s.pending, 0u);
      EXPECT_EQ(s.state, SyncState::Error);
      ASSERT_EQ(s.errors.size(), 1u);
      EXPECT_EQ(s.errors[0].path, expected.path);
      EXPECT_EQ(s.errors[0].message, expected.message);
      if (!first_seen) first_seen = s.errors[0].at;
      EXPECT_EQ(s.errors[0].at, *first_seen) << "recorded anew in cycle " << cycle;
      rig.clock->advance(std::chrono::seconds(10));
    }
  }

  RunnerRig rig;
};

TEST_F(CycleE2E, FirstSyncBringsBothSidesTogether) {
  EXPECT_EQ(read_file(rig.at("docs/a.txt")), "alpha");
  EXPECT_EQ(rig.remote().count("pics/c.bin"), 1u);
  rig.expect_agree();
  EXPECT_EQ(rig.access().status().state, SyncState::UpToDate);
  EXPECT_TRUE(rig.access().status().last_synced_at.has_value());
  EXPECT_GT(rig.cursor->load(), 0);  // the poll thread's cursor follows the pulls
}

// More items on each side than one claimed batch holds, in nested folders:
// the batches after the first are claimed from the plan already made, and
// what that plan left waiting (children of folders the batches create) is
// planned again once nothing planned is due.
TEST_F(CycleE2E, TreesOfManyBatchesOnEachSideSyncWhole) {
  for (int f = 0; f < 5; ++f) {
    for (int g = 0; g < 5; ++g) {
      for (int i = 0; i < 12; ++i) {
        write_file(rig.at("up" + std::to_string(f) + "/s" + std::to_string(g) + "/" + std::to_string(i) + ".txt"),
                   "u" + std::to_string(f * 100 + g * 10 + i));
      }
    }
  }
  const NodeId top = rig.service->remote_create_folder(rig.ns, other(), root(), "down").value().id;
  for (int g = 0; g < 10; ++g) {
    const NodeId sub = rig.service->remote_create_folder(rig.ns, other(), top, "s" + std::to_string(g)).value().id;
    for (int i = 0; i < 30; ++i) {
      rig.service->remote_write_file(rig.ns, other(), sub, std::to_string(i) + ".txt", "d" + std::to_string(g * 100 + i))
          .value();
    }
  }
  rig.touched();
  rig.settle(80);
  rig.expect_agree();
  EXPECT_EQ(read_file(rig.at("down/s9/29.txt")), "d929");
  EXPECT_EQ(rig.remote().at("up4/s4/11.txt"), ContentHash::of("u451").to_hex());
}

// A burst of more operations than the runner lets pass before it reads its
// View afresh: once nothing is left the View is read again, equal to what
// the store holds, and later changes on each side still sync from it.
TEST_F(CycleE2E, AViewReadAfreshAfterABurstStillSyncs) {
  const int folders = static_cast<int>(runner::kReadAfresh / 10) + 2;
  for (int f = 0; f < folders; ++f) {
    for (int i = 0; i < 10; ++i) write_file(rig.at("burst/d" + std::to_string(f) + "/" + std::to_string(i)), "x");
  }
  rig.touched();
  rig.settle(80);
  rig.expect_agree();
  EXPECT_EQ(rig.access().state().ops_run, 0u);
  const View& view = rig.access().engine()->view();
  View fresh(view.root);
  fresh.load(Store::open(rig.store_path, rig.identity).value().snapshot(true).value());
  fresh.left_off_disk = view.left_off_disk;
  EXPECT_TRUE(view == fresh);

  write_file(rig.at("burst/d0/0"), "edited here");
  rig.service->remote_write_file(rig.ns, other(), rig.remote_id("burst/d1"), "new.txt", "from there").value();
  rig.touched();
  rig.settle();
  EXPECT_EQ(read_file(rig.at("burst/d1/new.txt")), "from there");
  EXPECT_EQ(rig.remote().at("burst/d0/0"), ContentHash::of("edited here").to_hex());
  rig.expect_agree();
}

// Downloads that fill a few folders flush each folder once for the group
// of completions that records them, not once a file.
TEST_F(CycleE2E, DownloadsFlushEachFolderOncePerGroupNotOnceAFile) {
  constexpr int kFolders = 3;
  constexpr int kFiles = 30;
  const NodeId top = rig.service->remote_create_folder(rig.ns, other(), root(), "flushed").value().id;
  for (int g = 0; g < kFolders; ++g) {
    const NodeId sub = rig.service->remote_create_folder(rig.ns, other(), top, "s" + std::to_string(g)).value().id;
    for (int i = 0; i < kFiles; ++i) {
      rig.service->remote_write_file(rig.ns, other(), sub, std::to_string(i) + ".txt", "f" + std::to_string(g * 100 + i))
          .value();
    }
  }
  const std::uint64_t before = drive::testing::FsFaults::folder_flushes();
  rig.settle();
  const std::uint64_t flushes = drive::testing::FsFaults::folder_flushes() - before;
  EXPECT_EQ(read_file(rig.at("flushed/s2/29.txt")), "f229");
  EXPECT_GE(flushes, static_cast<std::uint64_t>(kFolders));
  EXPECT_LT(flushes, static_cast<std::uint64_t>(kFolders * kFiles / 3));
  rig.expect_agree();
}

TEST_F(CycleE2E, EditsOnEachSide) {
  write_file(rig.at("b.txt"), "bravo two");
  rig.touched();
  rig.service->remote_write_file(rig.ns, other(), rig.remote_id("docs"), "a.txt", "alpha two").value();
  rig.settle();
  EXPECT_EQ(read_file(rig.at("docs/a.txt")), "alpha two");
  EXPECT_EQ(rig.remote().at("b.txt"), ContentHash::of("bravo two").to_hex());
  rig.expect_agree();
}

TEST_F(CycleE2E, BothSidesEditedKeepsAConflictedCopy) {
  write_file(rig.at("docs/a.txt"), "mine");
  rig.touched();
  rig.service->remote_write_file(rig.ns, other(), rig.remote_id("docs"), "a.txt", "theirs").value();
  rig.settle();
  std::set<std::string> contents;
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rig.at("docs"))) {
    contents.insert(read_file(entry.path()));
    if (entry.path().filename().string().find("conflicted copy") != std::string::npos) ++copies;
  }
  EXPECT_EQ(contents, (std::set<std::string>{"mine", "theirs"}));
  EXPECT_EQ(copies, 1);
  EXPECT_GE(rig.access().status().conflicts, 1u);
  rig.expect_agree();
}

// A folder of a few hundred items, renamed back and forth and then deleted
// on the service, leaves this device too; a link the drive never synced
// inside another such folder keeps only that folder, with a notice, and the
// drive settles.
TEST_F(CycleE2E, ASubtreeDeletedOnTheServiceLeavesTheDisk) {
  for (int d = 0; d < 10; ++d) {
    for (int f = 0; f < 25; ++f) {
      write_file(rig.at("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"), std::to_string(d * 100 + f));
    }
  }
  write_file(rig.at("kept/a.txt"), "a");
  rig.touched();
  rig.settle();
  drive::testing::TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), rig.at("kept/link"));
  const NodeId tree = rig.remote_id("tree");
  ASSERT_TRUE(rig.service->remote_move(rig.ns, other(), tree, std::nullopt, std::string("renamed")).ok());
  ASSERT_TRUE(rig.cycle().ok());
  ASSERT_TRUE(rig.service->remote_move(rig.ns, other(), tree, std::nullopt, std::string("tree")).ok());
  ASSERT_TRUE(rig.cycle().ok());
  ASSERT_TRUE(rig.service->remote_trash(rig.ns, other(), tree).ok());
  ASSERT_TRUE(rig.service->remote_trash(rig.ns, other(), rig.remote_id("kept")).ok());
  rig.settle();
  EXPECT_FALSE(std::filesystem::exists(rig.at("tree")));
  EXPECT_FALSE(std::filesystem::exists(rig.at("kept/a.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(rig.at("kept/link")));
  const NamespaceStatus& s = rig.access().status();
  EXPECT_EQ(s.state, SyncState::UpToDate);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].path, "kept");
  EXPECT_EQ(s.errors[0].message, "kept on disk, not synced");
}

// Edited here while the service trashed it and gave its name to a new item:
// the edit cannot be restored under its name, and is kept beside it instead.
TEST_F(CycleE2E, EditOfAnItemWhoseNameWasRetakenSurvives) {
  write_file(rig.at("docs/a.txt"), "mine");
  rig.touched();
  ASSERT_TRUE(rig.service->remote_trash(rig.ns, other(), rig.remote_id("docs/a.txt")).ok());
  rig.service->remote_write_file(rig.ns, other(), rig.remote_id("docs"), "a.txt", "theirs").value();
  rig.settle();
  std::set<std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(rig.at("docs"))) contents.insert(read_file(entry.path()));
  EXPECT_EQ(contents, (std::set<std::string>{"mine", "theirs"}));
  EXPECT_EQ(read_file(rig.at("docs/a.txt")), "theirs");
  rig.expect_agree();
}

// The same for a folder with a new file inside: the folder goes up as a new
// item with everything that was synced in it, none of it lost.
TEST_F(CycleE2E, AFolderWhoseNameWasRetakenKeepsItsFiles) {
  write_file(rig.at("docs/new.txt"), "new here");
  rig.touched();
  ASSERT_TRUE(rig.service->remote_trash(rig.ns, other(), rig.remote_id("docs")).ok());
  rig.service->remote_create_folder(rig.ns, other(), root(), "docs").value();
  rig.settle();
  std::map<std::string, std::string> kept;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(entry.path(), rig.folder).generic_string();
    if (rel.rfind("docs", 0) == 0) kept[rel.substr(rel.find('/') + 1)] = read_file(entry.path());
  }
  EXPECT_EQ(kept, (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"new.txt", "new here"}}));
  EXPECT_EQ(read_file(rig.at("docs/a.txt")), "alpha") << "the kept folder joins the new one of its name";
  rig.expect_agree();
}

// A refusal whose facts change nothing waits out its back-off with the
// service's reason as its last error, not a bare "rejected".
TEST_F(CycleE2E, ARefusalKeepsTheServiceReason) {
  std::filesystem::rename(rig.at("b.txt"), rig.at("c.txt"));
  rig.touched();
  rig.service->inject(fake::Endpoint::UpdateNode, fake::Fault::reply(fake::Answer{409, "name_taken", "taken", {}}), 1);
  ASSERT_TRUE(rig.cycle().ok());
  Store store = Store::open(rig.store_path, rig.identity).value();
  const Snapshot snapshot = store.snapshot(false).value();
  ASSERT_EQ(snapshot.ops.size(), 1u);
  EXPECT_EQ(snapshot.ops[0].attempts, 1u);
  EXPECT_EQ(snapshot.ops[0].last_error.value_or(""), "http 409 name_taken: taken");
  rig.clock->advance(std::chrono::minutes(5));
  rig.settle();
  EXPECT_EQ(rig.remote().count("c.txt"), 1u);
  rig.expect_agree();
}

TEST_F(CycleE2E, MovesAndDeletesOnEachSide) {
  std::filesystem::rename(rig.at("b.txt"), rig.at("docs/b2.txt"));
  std::filesystem::remove_all(rig.at("pics"));
  rig.touched();
  rig.settle();
  rig.expect_agree();
  EXPECT_EQ(rig.remote().count("docs/b2.txt"), 1u);
  EXPECT_EQ(rig.remote().count("pics"), 0u);

  rig.service->remote_move(rig.ns, other(), rig.remote_id("docs/a.txt"), root(), std::string("a-moved.txt")).value();
  ASSERT_TRUE(rig.service->remote_trash(rig.ns, other(), rig.remote_id("docs/b2.txt")).ok());
  rig.settle();
  EXPECT_EQ(read_file(rig.at("a-moved.txt")), "alpha");
  EXPECT_FALSE(std::filesystem::exists(rig.at("docs/b2.txt")));
  rig.expect_agree();
}

TEST_F(CycleE2E, SwapsOnEachSide) {
  // On disk: b.txt and pics/c.bin trade places.
  std::filesystem::rename(rig.at("b.txt"), rig.at("swap.tmp"));
  std::filesystem::rename(rig.at("pics/c.bin"), rig.at("b.txt"));
  std::filesystem::rename(rig.at("swap.tmp"), rig.at("pics/c.bin"));
  rig.touched();
  rig.settle();
  EXPECT_EQ(rig.remote().at("b.txt"), ContentHash::of(std::string(300'000, 'c')).to_hex());
  EXPECT_EQ(rig.remote().at("pics/c.bin"), ContentHash::of("bravo").to_hex());
  rig.expect_agree();

  // On the service: two names in one folder trade places.
  rig.service->remote_write_file(rig.ns, other(), rig.remote_id("docs"), "z.txt", "zulu").value();
  rig.settle();
  const NodeId a = rig.remote_id("docs/a.txt");
  const NodeId z = rig.remote_id("docs/z.txt");
  rig.service->remote_move(rig.ns, other(), a, std::nullopt, std::string("swap.tmp")).value();
  rig.service->remote_move(rig.ns, other(), z, std::nullopt, std::string("a.txt")).value();
  rig.service->remote_move(rig.ns, other(), a, std::nullopt, std::string("z.txt")).value();
  rig.settle();
  EXPECT_EQ(read_file(rig.at("docs/a.txt")), "zulu");
  EXPECT_EQ(read_file(rig.at("docs/z.txt")), "alpha");
  rig.expect_agree();
}

// A 403 "forbidden" on a write makes the drive read-only: its service writes
// wait, the drive shows paused, and nothing becomes a per-path error.
TEST_F(CycleE2E, AReadOnlyDriveHoldsItsWrites) {
  rig.service->grant(rig.ns, rig.seeded.account, "viewer");
  write_file(rig.at("mine.txt"), "kept");
  rig.touched();
  ASSERT_TRUE(rig.cycle().ok());
  const auto& s = rig.access().status();
  EXPECT_TRUE(rig.access().state().read_only_until.has_value());
  EXPECT_EQ(s.state, SyncState::Paused);
  EXPECT_EQ(s.reason, SyncReason::ReadOnly);
  EXPECT_EQ(s.blocked, s.pending);
  EXPECT_TRUE(s.errors.empty());
  EXPECT_EQ(rig.remote().count("mine.txt"), 0u);

  rig.service->grant(rig.ns, rig.seeded.account, "owner");
  rig.access().handle(Wake::Retry);
  rig.settle();
  EXPECT_EQ(rig.remote().count("mine.txt"), 1u);
  rig.expect_agree();
}

TEST_F(CycleE2E, ExcludedFoldersLeaveTheDiskAndComeBack) {
  const NodeId docs = rig.remote_id("docs");
  {
    Store other_connection = Store::open(rig.store_path, rig.identity).value();
    ASSERT_TRUE(other_connection.set_exclusions({docs}, rig.clock->wall_ms()).ok());
  }
  rig.settle();
  EXPECT_FALSE(std::filesystem::exists(rig.at("docs")));
  rig.service->remote_write_file(rig.ns, other(), docs, "late.txt", "late").value();
  rig.settle();
  EXPECT_FALSE(std::filesystem::exists(rig.at("docs")));
  EXPECT_EQ(rig.access().status().excluded, 1u);
  rig.expect_agree({{"docs", ""}, {"docs/a.txt", ""}, {"docs/late.txt", ""}});

  {
    Store other_connection = Store::open(rig.store_path, rig.identity).value();
    ASSERT_TRUE(other_connection.set_exclusions({}, rig.clock->wall_ms()).ok());
  }
  rig.settle();
  EXPECT_EQ(read_file(rig.at("docs/late.txt")), "late");
  rig.expect_agree();
}

// A service folder whose name no disk can hold (a backslash is a plain
// character to the service): it stays off disk with its contents, the rest
// syncs, and the drive shows one lasting per-path failure instead of being
// up to date; nothing is retried each cycle. Renamed, it comes down like any
// other.
TEST_F(CycleE2E, AServiceNameTheDiskCannotHoldIsAnErrorNotAGap) {
  const NodeId odd = rig.service->remote_create_folder(rig.ns, other(), root(), "a\\b").value().id;
  rig.service->remote_write_file(rig.ns, other(), odd, "inside.txt", "in").value();
  rig.service->remote_write_file(rig.ns, other(), root(), "fine.txt", "fine").value();
  expect_lasting_notice({"a\\b", "unsafe item name \"a\\\\b\"", 0}, [&] {
    EXPECT_EQ(read_file(rig.at("fine.txt")), "fine");
    EXPECT_EQ(rig.disk().count("a\\b"), 0u);
    EXPECT_EQ(rig.disk().count("inside.txt"), 0u);
  });
  rig.expect_agree({{"a\\b", ""}, {"a\\b/inside.txt", ""}});

  ASSERT_TRUE(rig.service->remote_move(rig.ns, other(), odd, std::nullopt, "a-b").ok());
  rig.settle();
  EXPECT_EQ(read_file(rig.at("a-b/inside.txt")), "in");
  EXPECT_TRUE(rig.access().status().errors.empty());
  rig.expect_agree();
}

// On a disk that folds letter case, a service item whose name an item on
// disk holds in another letter case stays off disk under one lasting notice
// that names that item, and the drive is not up to date; renamed on the
// service, it comes down.
TEST_F(CycleE2E, ALetterCaseTwinOnADiskThatFoldsCaseIsANoticeNotAGap) {
  rig.access().state().disk_folds_case = true;  // as the probe finds on such a disk
  const NodeId twin = rig.service->remote_write_file(rig.ns, other(), root(), "B.txt", "twin").value().id;
  expect_lasting_notice({"B.txt", "name differs only in letter case from \"b.txt\"", 0}, [&] {
    EXPECT_EQ(rig.disk().count("B.txt"), 0u);
    EXPECT_EQ(read_file(rig.at("b.txt")), "bravo");
  });
  rig.expect_agree({{"B.txt", ""}});

  ASSERT_TRUE(rig.service->remote_move(rig.ns, other(), twin, std::nullopt, "B (2).txt").ok());
  rig.settle();
  EXPECT_EQ(read_file(rig.at("B (2).txt")), "twin");
  EXPECT_TRUE(rig.access().status().errors.empty());
  rig.expect_agree();
}

TEST_F(CycleE2E, AnExpiredCursorStartsOverFromASnapshot) {
  rig.service->remote_write_file(rig.ns, other(), root(), "fresh.txt", "fresh").value();
  rig.service->expire_cursors(rig.ns, rig.service->cursor(rig.ns) + 1);
  rig.settle();
  EXPECT_EQ(read_file(rig.at("fresh.txt")), "fresh");
  rig.expect_agree();
}

TEST_F(CycleE2E, OfflineAndBack) {
  write_file(rig.at("b.txt"), "written offline");
  rig.touched();
  rig.service->inject(fake::Endpoint::Changes, fake::Fault::drop_reply(), 2);
  rig.service->inject(fake::Endpoint::Changes, fake::Fault::reply(fake::Answer{503, "unavailable", "", {}}), 1);
  for (int i = 0; i < 3; ++i) {
    auto r = rig.cycle();
    ASSERT_FALSE(r.ok());
    Exit exit = Exit::Stopped;
    ASSERT_TRUE(rig.access().on_failure(r.error(), exit));
    EXPECT_EQ(rig.access().status().state, SyncState::Offline);
  }
  EXPECT_EQ(rig.access().state().backoff, std::chrono::seconds(8));  // waited 1, 2, 4 s
  EXPECT_TRUE(rig.access().state().was_offline);
  // Mirror mode plans nothing while the pull fails.
  EXPECT_EQ(rig.remote().at("b.txt"), ContentHash::of("bravo").to_hex());
  rig.settle();
  EXPECT_FALSE(rig.access().state().was_offline);
  EXPECT_EQ(rig.remote().at("b.txt"), ContentHash::of("written offline").to_hex());
  rig.expect_agree();
}

TEST_F(CycleE2E, ARestartOnTheSameStoreGoesOn) {
  write_file(rig.at("after-restart.txt"), "r");
  rig.restart();
  rig.settle();
  rig.expect_agree();
  EXPECT_EQ(rig.remote().count("after-restart.txt"), 1u);
}

}  // namespace
}  // namespace drive
