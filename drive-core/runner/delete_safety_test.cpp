// Deletes of whole folders between two devices of one account, each a runner
// with its own folder and store on the test thread (manual clocks), through
// one contract service: what a delete may take, what it must leave, and what
// it frees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

// Two devices that have synced `files`.
struct TwoDevices {
  explicit TwoDevices(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) write_file(a.at(path), content);
    a.touched();
    a.settle();
    b.settle();
  }

  // Each device in turn, until both are quiet.
  void settle_both() {
    for (int round = 0; round < 2; ++round) {
      a.settle();
      b.settle();
    }
  }

  RunnerRig a;
  RunnerRig b{a, a.seeded.other_device};
};

void rename(RunnerRig& rig, const std::string& from, const std::string& to) {
  std::filesystem::rename(rig.at(from), rig.at(to));
  rig.touched();
}

void remove_folder(RunnerRig& rig, const std::string& path) {
  std::filesystem::remove_all(rig.at(path));
  rig.touched();
}

// A moves a file into a folder that the other device deletes, in every order
// in which the two changes can meet: the file survives on both devices, and
// the devices and the service agree.
struct Meeting {
  const char* what;
  std::function<void(TwoDevices&)> steps;
  std::string survivor;  // where the moved file ends up on both devices
  std::string content;
};

TEST(DeleteSafety, AFileMovedAcrossAFolderTheOtherSideDeletesSurvives) {
  const std::vector<Meeting> meetings = {
      {"A's move reaches the service before B plans its delete",
       [](TwoDevices& d) {
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         d.a.settle();
         remove_folder(d.b, "archive");
         d.b.settle();
       },
       "archive/f.txt", "f"},
      {"B's delete reaches the service before A plans its move",
       [](TwoDevices& d) {
         remove_folder(d.b, "archive");
         d.b.settle();
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         d.a.settle();
       },
       "archive/f.txt", "f"},
      {"A's move lands while B carries out a delete planned before it",
       [](TwoDevices& d) {
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         remove_folder(d.b, "archive");
         // B's delete looks into the folder before asking for the trash.
         d.a.service->hold(fake::Endpoint::Children);
         std::atomic<bool> b_cycled{false};
         std::thread b_cycle([&] {
           EXPECT_TRUE(d.b.cycle().ok());
           b_cycled = true;
         });
         while (d.a.service->held(fake::Endpoint::Children) == 0 && !b_cycled)
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         const bool looked = d.a.service->held(fake::Endpoint::Children) != 0;
         EXPECT_TRUE(d.a.cycle().ok());
         d.a.service->release(fake::Endpoint::Children);
         b_cycle.join();
         EXPECT_TRUE(looked) << "B's delete went ahead without a look into the folder";
       },
       "archive/f.txt", "f"},
  };
  for (const auto& m : meetings) {
    SCOPED_TRACE(m.what);
    TwoDevices d({{"inbox/f.txt", "f"}, {"archive/old.txt", "old"}});
    m.steps(d);
    d.settle_both();
    for (RunnerRig* rig : {&d.a, &d.b}) {
      const bool kept = std::filesystem::exists(rig->at(m.survivor));
      EXPECT_TRUE(kept) << "lost on " << (rig == &d.a ? "A" : "B");
      if (kept) {
        EXPECT_EQ(read_file(rig->at(m.survivor)), m.content);
      }
      rig->expect_agree();
    }
    EXPECT_EQ(d.a.disk(), d.b.disk());
  }
}

// B deletes a folder in which A holds links and an ignored file that never
// synced, listed before the synced files: A removes every synced file, keeps
// only those items with the folders that hold them, and settles up to date
// with one notice for the folder and nothing queued.
TEST(DeleteSafety, ASubtreeDeletedElsewhereLeavesOnlyWhatNeverSynced) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 6; ++i) files.emplace_back("tz/America/f" + std::to_string(i) + ".txt", "f" + std::to_string(i));
  for (int i = 0; i < 3; ++i)
    files.emplace_back("tz/America/Argentina/g" + std::to_string(i) + ".txt", "g" + std::to_string(i));
  files.emplace_back("tz/Europe/Paris.txt", "paris");
  drive::testing::TempDir outside;
  TwoDevices d(files);
  std::filesystem::create_symlink("f0.txt", d.a.at("tz/America/Buenos_Aires"));
  std::filesystem::create_directory_symlink(outside.path(), d.a.at("tz/America/Argentina/Cordoba"));
  write_file(d.a.at("tz/America/Argentina/.DS_Store"), "never synced");
  d.a.touched();
  d.a.settle();

  remove_folder(d.b, "tz/America");
  d.b.settle();
  d.settle_both();

  for (const auto& [path, content] : files) {
    if (path.rfind("tz/America/", 0) == 0) {
      EXPECT_FALSE(std::filesystem::exists(d.a.at(path))) << path;
    }
  }
  EXPECT_EQ(read_file(d.a.at("tz/Europe/Paris.txt")), "paris");
  EXPECT_TRUE(std::filesystem::is_symlink(d.a.at("tz/America/Buenos_Aires")));
  EXPECT_TRUE(std::filesystem::is_symlink(d.a.at("tz/America/Argentina/Cordoba")));
  EXPECT_EQ(read_file(d.a.at("tz/America/Argentina/.DS_Store")), "never synced");
  EXPECT_TRUE(std::filesystem::is_directory(outside.path()));
  const NamespaceStatus& s = d.a.access().status();
  EXPECT_EQ(s.state, SyncState::UpToDate);
  EXPECT_EQ(s.pending, 0u);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].path, "tz/America");
  EXPECT_EQ(s.errors[0].message, "kept on disk, not synced");
  Store store = Store::open(d.a.store_path, d.a.identity).value();
  EXPECT_TRUE(store.snapshot(false).value().ops.empty());
  // Nothing synced is left on the service below the deleted folder either.
  for (const auto& [path, kind] : d.a.remote()) {
    if (path.rfind("tz/America", 0) == 0) {
      EXPECT_EQ(kind, "dir") << path;
    }
  }
  // Once what kept the folder is gone, so is the notice.
  std::filesystem::remove_all(d.a.at("tz/America"));
  d.a.touched();
  d.a.settle();
  EXPECT_TRUE(d.a.access().status().errors.empty());
}

// Uploads held for quota are due again as soon as a delete frees storage,
// whether it was carried out here or arrived from the service, not when the
// hold would have lapsed.
TEST(DeleteSafety, ADeleteReleasesTheUploadsHeldForQuota) {
  struct Freeing {
    const char* what;
    std::function<void(RunnerRig&)> remove;
  };
  const std::vector<Freeing> ways = {
      {"deleted here",
       [](RunnerRig& rig) {
         std::filesystem::remove(rig.at("old.bin"));
         rig.touched();
       }},
      {"deleted on the service",
       [](RunnerRig& rig) {
         ASSERT_TRUE(rig.service->remote_trash(rig.ns, rig.seeded.other_device, rig.remote_id("old.bin")).ok());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    RunnerRig rig;
    write_file(rig.at("old.bin"), std::string(4096, 'o'));
    rig.touched();
    rig.settle();

    rig.service->inject(fake::Endpoint::Commit, fake::Fault::reply(fake::Answer{507, "quota_exceeded", "", {}}), 1);
    write_file(rig.at("a.txt"), "a");
    write_file(rig.at("b.txt"), "b");
    rig.touched();
    ASSERT_TRUE(rig.cycle().ok());
    ASSERT_EQ(rig.access().state().held_reason, SyncReason::QuotaExceeded);
    EXPECT_EQ(rig.remote().count("a.txt") + rig.remote().count("b.txt"), 0u);

    way.remove(rig);
    ASSERT_TRUE(rig.cycle().ok());
    EXPECT_FALSE(rig.access().state().held_reason.has_value());
    EXPECT_EQ(rig.remote().count("a.txt"), 1u);
    EXPECT_EQ(rig.remote().count("b.txt"), 1u);
    EXPECT_EQ(rig.access().status().state, SyncState::UpToDate);
    rig.expect_agree();
  }
}

}  // namespace
}  // namespace drive
