// The main loop, its messages and the batch loop, on the test thread with an
// auto-advancing clock, over the real folder, store and service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <thread>
#include <vector>

#include "drive/core/http_error.h"
#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

int count_state(const std::vector<NamespaceStatus>& published, SyncState state) {
  return static_cast<int>(std::count_if(published.begin(), published.end(),
                                        [state](const NamespaceStatus& s) { return s.state == state; }));
}

void sql(const std::filesystem::path& db_path, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << (err ? err : "");
}

// The rig's drive, now streamed, removed from the service: one cycle finds
// it gone and the runner removes the drive.
void remove_streamed(RunnerRig& mirror, std::vector<NamespaceStatus>& published) {
  RunnerConfig config = mirror.config();
  config.mode = RunnerMode::Managed;
  auto [tx, rx] = wake_channel(mirror.clock);
  Runner managed(config, Store::open(mirror.store_path, mirror.identity).value(), mirror.client(), std::move(rx),
                 mirror.cursor, false, [&](const NamespaceStatus& s) { published.push_back(s); }, mirror.stop,
                 mirror.clock);
  mirror.service->revoke_access(mirror.ns, mirror.seeded.account);
  auto r = RunnerTestAccess(managed).cycle();
  ASSERT_FALSE(r.ok());
  Exit exit = Exit::Stopped;
  EXPECT_FALSE(RunnerTestAccess(managed).on_failure(r.error(), exit));
  EXPECT_EQ(exit, Exit::Removed);
}

TEST(RunnerLoop, StopInsideTheLocalDebounceEndsWithoutAnotherCycle) {
  RunnerRig rig;
  const Instant t0 = rig.clock->now();
  rig.clock->schedule(t0 + std::chrono::seconds(1), [&] { rig.sender->send(Wake::Local); });
  rig.clock->schedule(t0 + std::chrono::milliseconds(1500), [&] { rig.sender->send(Wake::Local); });
  rig.clock->schedule(t0 + std::chrono::seconds(2), [&] { rig.sender->send(Wake::Shutdown); });
  EXPECT_EQ(rig.runner->run(), Exit::Stopped);
  EXPECT_EQ(count_state(rig.published, SyncState::UpToDate), 1);
  EXPECT_LT(rig.clock->now() - t0, std::chrono::seconds(3));
}

TEST(RunnerLoop, APausedRunnerAbsorbsRemoteWakesWithoutPublishing) {
  RunnerRig rig;
  rig.paused = true;
  rig.restart();
  const Instant t0 = rig.clock->now();
  int step = 0;
  for (Wake w : {Wake::Remote, Wake::Remote, Wake::Retry /* lifts holds, does not resume */, Wake::Remote, Wake::Shutdown})
    rig.clock->schedule(t0 + std::chrono::seconds(++step), [&rig, w] { rig.sender->send(w); });
  EXPECT_EQ(rig.runner->run(), Exit::Stopped);
  ASSERT_EQ(rig.published.size(), 2u);  // at start, and after the retry
  for (const auto& s : rig.published) {
    EXPECT_EQ(s.state, SyncState::Paused);
    EXPECT_EQ(s.reason, SyncReason::User);
  }
  EXPECT_EQ(rig.service->counters().requests_to(fake::Endpoint::Snapshot), 0u);
}

TEST(RunnerLoop, NothingRunsUntilTheStoreHasLoaded) {
  RunnerRig rig;
  write_file(rig.at("x.txt"), "x");
  sql(rig.store_path, "ALTER TABLE local_nodes RENAME TO local_nodes_away");
  auto failed = rig.cycle();
  ASSERT_FALSE(failed.ok());
  Exit exit = Exit::Stopped;
  EXPECT_TRUE(rig.access().on_failure(failed.error(), exit));
  EXPECT_EQ(rig.access().status().state, SyncState::Error);
  EXPECT_FALSE(rig.access().loaded());
  const auto counters = rig.service->counters();
  EXPECT_EQ(counters.requests_to(fake::Endpoint::Snapshot) + counters.requests_to(fake::Endpoint::Changes), 0u);
  EXPECT_FALSE(rig.access().state().last_scan.has_value());

  sql(rig.store_path, "ALTER TABLE local_nodes_away RENAME TO local_nodes");
  rig.settle();
  EXPECT_TRUE(rig.access().loaded());
  rig.expect_agree();
}

TEST(RunnerLoop, PauseDuringABatchHandsTheRestBack) {
  RunnerRig rig;
  rig.settle();
  for (int i = 0; i < 4; ++i) write_file(rig.at("f" + std::to_string(i) + ".txt"), std::to_string(i));
  rig.touched();
  rig.sender->send(Wake::Pause);  // read between the batch's operations
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_TRUE(rig.access().state().paused);
  Store store = Store::open(rig.store_path, rig.identity).value();
  const auto ops = store.snapshot(false).value().ops;
  ASSERT_EQ(ops.size(), 3u);
  for (const auto& op : ops) {
    EXPECT_EQ(op.last_error, "interrupted");
    EXPECT_EQ(op.attempts, 0u);
    EXPECT_EQ(op.state, OpState::Pending);
  }
  EXPECT_EQ(rig.access().status().pending, 3u);  // the end of the cycle still counted
  rig.access().handle(Wake::Resume);
  rig.settle();
  rig.expect_agree();
}

// A cycle that ran out of claim passes leaves the rest of its plan queued.
// The next one pulls back the feed's copies of its own uploads, which change
// nothing, and claims on from that plan; a change from elsewhere or on disk
// plans the drive again first. Either way everything lands, and once synced
// the feed's copies alone plan nothing.
struct Between {
  const char* name;
  std::function<void(RunnerRig&)> act;
  std::uint64_t plans;  // whole-drive plans by the end of the second cycle
};

TEST(RunnerLoop, TheNextCycleClaimsOnFromAPlanThatOnlyItsOwnCommitsChanged) {
  const std::vector<Between> cases{
      {"nothing else", [](RunnerRig&) {}, 1},
      {"a remote change",
       [](RunnerRig& rig) {
         rig.service->remote_write_file(rig.ns, rig.seeded.other_device, root_of(rig.ns), "there.txt", "far").value();
       },
       2},
      {"a local change",
       [](RunnerRig& rig) {
         write_file(rig.at("late.txt"), "late");
         rig.touched();
       },
       2},
  };
  for (const Between& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerRig rig;
    rig.access().limit_claims(2, 2);
    for (int i = 0; i < 6; ++i) write_file(rig.at("f" + std::to_string(i) + ".txt"), std::to_string(i));
    ASSERT_TRUE(rig.cycle().ok());
    EXPECT_EQ(rig.access().state().plans, 1u);
    EXPECT_EQ(rig.remote().size(), 4u);  // two passes of two
    c.act(rig);
    ASSERT_TRUE(rig.cycle().ok());
    EXPECT_EQ(rig.access().state().plans, c.plans);
    rig.settle();
    rig.expect_agree();
    // Synced, with a plan nothing ran from: a cycle plans nothing anew.
    const std::uint64_t settled = rig.access().state().plans;
    ASSERT_TRUE(rig.cycle().ok());
    EXPECT_EQ(rig.access().state().plans, settled);
  }
}

// Waits until `count` requests wait at the endpoint's hold.
bool wait_held(fake::FakeService& service, fake::Endpoint endpoint, std::size_t count) {
  for (int i = 0; i < 24000 && service.held(endpoint) < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return service.held(endpoint) >= count;
}

// Eight uploads running at once, each held at its block upload: what comes
// in while they run (a pause read between operations, or a 507 answer to
// their commits) starts no further operation, and every one not started
// stays queued unattempted.
struct Interruption {
  const char* name;
  std::function<void(RunnerRig&)> during;
  std::function<void(RunnerRig&)> check;
};

TEST(RunnerLoop, NothingMoreStartsAfterAPauseOrA507WhileUploadsRunTogether) {
  const std::vector<Interruption> cases = {
      {"pause", [](RunnerRig& rig) { rig.sender->send(Wake::Pause); },
       [](RunnerRig& rig) {
         EXPECT_TRUE(rig.access().state().paused);
         rig.access().handle(Wake::Resume);
       }},
      {"507",
       [](RunnerRig& rig) {
         rig.service->inject(fake::Endpoint::Commit,
                             fake::Fault::reply(fake::Answer{507, "member_quota_exceeded", "", {}}), 8);
       },
       [](RunnerRig& rig) {
         EXPECT_EQ(rig.access().state().held_reason, SyncReason::MemberQuotaExceeded);
         rig.access().handle(Wake::Retry);
       }},
  };
  constexpr int kFiles = 40;
  constexpr std::size_t kTogether = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerRig rig;
    rig.settle();
    for (int i = 0; i < kFiles; ++i) write_file(rig.at("f" + std::to_string(i) + ".txt"), std::to_string(i));
    rig.touched();
    rig.service->hold(fake::Endpoint::Commit);
    bool cycled = false;
    std::thread cycle([&] { cycled = rig.cycle().ok(); });
    // The batch's first upload runs alone; once it went through, eight at once.
    const bool alone = wait_held(*rig.service, fake::Endpoint::Commit, 1);
    EXPECT_EQ(rig.service->held(fake::Endpoint::Commit), 1u);
    rig.service->hold(fake::Endpoint::PutBlock);
    rig.service->release(fake::Endpoint::Commit);
    const bool together = alone && wait_held(*rig.service, fake::Endpoint::PutBlock, kTogether);
    const std::uint64_t started = rig.service->counters().requests_to(fake::Endpoint::MissingBlocks);
    c.during(rig);
    rig.service->release(fake::Endpoint::PutBlock);
    cycle.join();
    ASSERT_TRUE(alone && together);
    EXPECT_TRUE(cycled);
    EXPECT_EQ(started, 1 + kTogether);
    EXPECT_EQ(rig.service->counters().requests_to(fake::Endpoint::MissingBlocks), started);
    {
      Store store = Store::open(rig.store_path, rig.identity).value();
      const auto ops = store.snapshot(false).value().ops;
      EXPECT_GE(ops.size(), static_cast<std::uint64_t>(kFiles) - started);
      for (const auto& op : ops) {
        EXPECT_EQ(op.attempts, 0u);
        EXPECT_EQ(op.state, OpState::Pending);
      }
    }
    c.check(rig);
    rig.settle();
    rig.expect_agree();
  }
}

// The temporary files in a folder of the drive.
std::size_t temps_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().rfind(".ulodrive-", 0) == 0) ++n;
  }
  return n;
}

// Downloads into two folders, claimed folder by folder, run together half in
// each: eight held at their block, each with its temporary file made.
TEST(RunnerLoop, DownloadsRunningTogetherMakeTheirFilesInDifferentFolders) {
  constexpr int kEach = 9;
  constexpr std::size_t kTogether = 8;
  RunnerRig rig;
  rig.settle();
  for (const char* folder : {"a", "b"}) {
    const NodeId id = rig.service->remote_create_folder(rig.ns, rig.seeded.other_device, root_of(rig.ns), folder).value().id;
    for (int i = 0; i < kEach; ++i) {
      rig.service->remote_write_file(rig.ns, rig.seeded.other_device, id, "f" + std::to_string(i), std::string(folder) + std::to_string(i)).value();
    }
  }
  rig.service->hold(fake::Endpoint::GetBlock);
  bool cycled = false;
  std::thread cycle([&] { cycled = rig.cycle().ok(); });
  const bool together = wait_held(*rig.service, fake::Endpoint::GetBlock, kTogether);
  const std::size_t in_a = temps_in(rig.at("a")), in_b = temps_in(rig.at("b"));
  rig.service->release(fake::Endpoint::GetBlock);
  cycle.join();
  ASSERT_TRUE(together);
  EXPECT_TRUE(cycled);
  EXPECT_EQ(in_a, kTogether / 2);
  EXPECT_EQ(in_b, kTogether / 2);
  rig.settle();
  rig.expect_agree();
}

TEST(RunnerLoop, FailedOperationsFollowTheErrorTable) {
  RunnerRig rig;
  rig.settle();
  write_file(rig.at("one.txt"), "1");
  write_file(rig.at("two.txt"), "2");
  rig.touched();
  // A 503 fails only its operation; the other one goes through.
  rig.service->inject(fake::Endpoint::Commit, fake::Fault::reply(fake::Answer{503, "unavailable", "", {}}), 1);
  ASSERT_TRUE(rig.cycle().ok());
  {
    Store store = Store::open(rig.store_path, rig.identity).value();
    const auto ops = store.snapshot(false).value().ops;
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].attempts, 1u);
  }
  EXPECT_EQ(rig.access().status().errors.size(), 0u);
  rig.settle();

  // A 507 holds uploads for 15 minutes; the drive reports it as paused.
  write_file(rig.at("three.txt"), "3");
  write_file(rig.at("four.txt"), "4");
  rig.touched();
  rig.service->inject(fake::Endpoint::Commit,
                      fake::Fault::reply(fake::Answer{507, "member_quota_exceeded", "", {}}), 1);
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_EQ(rig.access().state().held_reason, SyncReason::MemberQuotaExceeded);
  EXPECT_EQ(rig.access().status().state, SyncState::Paused);
  EXPECT_EQ(rig.access().status().reason, SyncReason::MemberQuotaExceeded);
  {
    Store store = Store::open(rig.store_path, rig.identity).value();
    // Held back, not failed.
    const auto ops = store.snapshot(false).value().ops;
    EXPECT_EQ(ops.size(), 2u);
    for (const auto& op : ops) EXPECT_EQ(op.attempts, 0u);
  }
  rig.access().handle(Wake::Retry);
  rig.settle();
  rig.expect_agree();

  // Offline in the middle of a batch ends it and the cycle.
  write_file(rig.at("five.txt"), "5");
  write_file(rig.at("six.txt"), "6");
  rig.touched();
  rig.service->inject(fake::Endpoint::MissingBlocks, fake::Fault::drop_reply(), 1);
  auto r = rig.cycle();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Offline);
  rig.settle();
  rig.expect_agree();

  // A lasting failure becomes a per-path error.
  write_file(rig.at("seven.txt"), "7");
  rig.touched();
  rig.service->inject(fake::Endpoint::Commit, fake::Fault::reply(fake::Answer{400, "bad_request", "", {}}), 1);
  ASSERT_TRUE(rig.cycle().ok());
  ASSERT_EQ(rig.access().status().errors.size(), 1u);
  EXPECT_EQ(rig.access().status().errors[0].path, "seven.txt");
  rig.settle();
  EXPECT_TRUE(rig.access().status().errors.empty());
}

TEST(RunnerLoop, ARemovedStreamingDriveKeepsUnsyncedFiles) {
  RunnerRig mirror;
  write_file(mirror.at("kept/synced.txt"), "s");
  write_file(mirror.at("edited.txt"), "e");
  mirror.settle();
  write_file(mirror.at("edited.txt"), "edited since");
  write_file(mirror.at("kept/new.txt"), "n");
  std::vector<NamespaceStatus> published;
  remove_streamed(mirror, published);
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().state, SyncState::Removed);
  EXPECT_EQ(published.back().reason, SyncReason::AccessRemoved);
  EXPECT_FALSE(std::filesystem::exists(mirror.store_path));
  EXPECT_FALSE(std::filesystem::exists(mirror.at("kept/synced.txt")));
  EXPECT_EQ(read_file(mirror.at("kept/new.txt")), "n");
  EXPECT_EQ(read_file(mirror.at("edited.txt")), "edited since");
}

// A synced folder swapped for a link: removing the drive's empty folders
// reaches nothing outside the drive folder.
TEST(RunnerLoop, ARemovedDriveLeavesWhatALinkPointsAt) {
  RunnerRig mirror;
  std::filesystem::create_directories(mirror.at("box/empty"));
  mirror.touched();
  mirror.settle();
  const auto outside = mirror.dir / "outside";
  std::filesystem::create_directories(outside / "empty");
  std::filesystem::remove_all(mirror.at("box"));
  std::filesystem::create_directory_symlink(outside, mirror.at("box"));
  std::vector<NamespaceStatus> published;
  remove_streamed(mirror, published);
  EXPECT_TRUE(std::filesystem::is_directory(outside / "empty"));
  EXPECT_TRUE(std::filesystem::is_symlink(mirror.at("box")));
}

TEST(RunnerLoop, ARemovedMirrorDriveKeepsItsFolder) {
  RunnerRig rig;
  write_file(rig.at("a.txt"), "a");
  rig.settle();
  rig.service->revoke_access(rig.ns, rig.seeded.account);
  auto r = rig.cycle();
  ASSERT_FALSE(r.ok());
  Exit exit = Exit::Stopped;
  EXPECT_FALSE(rig.access().on_failure(r.error(), exit));
  EXPECT_EQ(exit, Exit::Removed);
  EXPECT_EQ(read_file(rig.at("a.txt")), "a");
  EXPECT_FALSE(std::filesystem::exists(rig.store_path));
}

// A 404 of the drive's feed while the service still lists the drive (a
// proxy's bare 404, or one in the service's own words) is a failure that
// passes: the store stays and the next cycle syncs on. A drive really gone
// waits for a listing that can be read.
TEST(RunnerLoop, ANotFoundRemovesTheDriveOnlyOnceTheListingConfirmsIt) {
  RunnerRig rig;
  write_file(rig.at("a.txt"), "a");
  rig.settle();
  const auto fail_once = [&rig] {
    auto r = rig.cycle();
    EXPECT_FALSE(r.ok());
    Exit exit = Exit::Stopped;
    EXPECT_TRUE(rig.access().on_failure(r.error(), exit));
    EXPECT_EQ(rig.access().status().state, SyncState::Error);
    EXPECT_TRUE(std::filesystem::exists(rig.store_path));
  };
  for (const fake::Answer& answer : {fake::Answer{404, "", "", {}}, fake::Answer{404, "not_found", "", {}}}) {
    SCOPED_TRACE(answer.code);
    rig.service->inject(fake::Endpoint::Changes, fake::Fault::reply(answer));
    fail_once();
    rig.settle();
    EXPECT_EQ(rig.tree(Tree::Synced).count("a.txt"), 1u);
  }

  rig.service->revoke_access(rig.ns, rig.seeded.account);
  rig.service->inject(fake::Endpoint::Namespaces, fake::Fault::reply(fake::Answer{503, "", "", {}}));
  fail_once();
  auto r = rig.cycle();
  ASSERT_FALSE(r.ok());
  Exit exit = Exit::Stopped;
  EXPECT_FALSE(rig.access().on_failure(r.error(), exit));
  EXPECT_EQ(exit, Exit::Removed);
  EXPECT_EQ(rig.published.back().state, SyncState::Removed);
  EXPECT_FALSE(std::filesystem::exists(rig.store_path));
  EXPECT_EQ(read_file(rig.at("a.txt")), "a");
}

TEST(RunnerLoop, SpawnedRunnerSyncsAndStops) {
  RunnerRig rig;
  write_file(rig.at("spawned.txt"), "s");
  // Old enough for the scan to take it at once.
  std::filesystem::last_write_time(rig.at("spawned.txt"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
  std::atomic<int> up_to_date{0};
  auto handle = runner::spawn(
      rig.config(), Store::open(rig.store_path, rig.identity).value(), rig.client(),
      [&](const NamespaceStatus& s) {
        if (s.state == SyncState::UpToDate) ++up_to_date;
      },
      false);
  ASSERT_TRUE(handle.ok()) << handle.error();
  for (int i = 0; i < 2000 && up_to_date.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(up_to_date.load(), 0);
  EXPECT_EQ(std::move(*handle).stop(), Exit::Stopped);
  EXPECT_EQ(rig.remote().count("spawned.txt"), 1u);
}

}  // namespace
}  // namespace drive
