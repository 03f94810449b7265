// A drive with the desktop's folder watcher attached (the real inotify
// watcher and its sync::watch callback), its runner against the contract
// service: the runner's own downloads wake it for nothing while the user's
// changes still do, and a watcher out of watches says so in the drive's
// status and has the drive rescanned.
#include "fake_service/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "drive/runner/watch_link.h"
#include "drive/testing/bench_drives.h"
#include "drive/testing/temp_dir.h"
#include "sync/wake_tap.h"
#include "sync/watch_filter.h"
#include "desktop/watch/folder_watcher.h"
#include "desktop/watch/scarce_watches.h"

namespace drive::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bench::FileSizes;

constexpr std::chrono::seconds kLimit{120};

// Re-checks `done` every 10 ms until it holds; false after kLimit.
template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class WatchedDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fake::FakeService::start();
    ASSERT_TRUE(started.ok());
    service = std::move(*started);
    seeded = service->seed();
    identity = StoreIdentity{service->address(), seeded.account, seeded.personal};
    for (const char* d : {"a", "b"}) fs::create_directories(tmp / d);
    auto api = bench::client(service->address(), seeded.tokens.access_token);
    ASSERT_TRUE(api.ok());
    check.emplace(std::move(*api));
  }
  void TearDown() override {
    watcher.reset();
    tap.reset();
    watched.stop();
    other.stop();
  }

  // Device B's drive in tmp/b, watched by the desktop's watcher.
  void start_watched(watch::WatchOptions options = {}) {
    const std::string token = service->sign_in(seeded.account, seeded.other_device).access_token;
    ASSERT_TRUE(watched.spawn(bench::DriveSite{service->address(), identity, tmp / "b.sqlite", tmp / "b", "device-b",
                                               token, link}));
    tap = std::make_unique<WakeTap>(watched.handle->sender());
    options.link = link;
    auto w = watch::FolderWatcher::start(tmp / "b", watch(tap->sender()), start_thread, std::move(options));
    ASSERT_TRUE(w.ok()) << w.error().to_string();
    watcher = std::move(*w);
  }

  // Device A's drive in tmp/a, unwatched: it uploads what the test writes.
  void start_other() {
    ASSERT_TRUE(other.spawn(bench::DriveSite{service->address(), identity, tmp / "a.sqlite", tmp / "a", "device-a",
                                             seeded.tokens.access_token}));
  }

  // Every event so far has been through the watcher's callback and the
  // tap: two folders of temporary names (which wake nothing), each seen
  // once its watch is added, so the reads before the second's are handled
  // to the end; then a marker through the tap after the wakes sent by then.
  void drain_watcher() {
    for (const char* name : {".ulodrive-barrier-1", ".ulodrive-barrier-2"}) {
      const std::size_t before = watcher->watched();
      fs::create_directory(tmp / "b" / name);
      ASSERT_TRUE(eventually([&] { return watcher->watched() > before; }));
    }
    const int marks = tap->marks.load();
    (void)tap->sender().send(Wake::Remote);
    ASSERT_TRUE(eventually([&] { return tap->marks.load() > marks; }));
  }

  FileSizes on_service() {
    std::uint64_t pages = 0;
    return bench::remote_files(*check, seeded.personal, pages);
  }

  drive::testing::TempDir tmp;
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  StoreIdentity identity;
  std::optional<HttpRemote> check;
  std::shared_ptr<WatchLink> link = std::make_shared<WatchLink>();
  bench::Device watched;
  bench::Device other;
  std::unique_ptr<WakeTap> tap;
  std::unique_ptr<watch::FolderWatcher> watcher;
};

TEST_F(WatchedDrive, ItsOwnDownloadsWakeNothingAndTheUsersEditDuringOneDoes) {
  start_watched();
  ASSERT_TRUE(watched.box->wait_done(0, kLimit, [] { return true; })) << watched.box->describe();

  // 120 files in 12 folders come down while watched.
  const FileSizes first = bench::make_tree(tmp / "a", "tree", std::vector<std::uint64_t>(120, 3000), 11);
  start_other();
  ASSERT_TRUE(watched.box->wait_done(0, kLimit, [&] { return bench::list_files(tmp / "b") == first; }))
      << watched.box->describe();
  drain_watcher();
  EXPECT_EQ(tap->wakes.load(), 0) << "the drive's own placements woke its runner";

  // While the next files wait for their blocks, the user edits one that
  // came down before.
  service->hold(fake::Endpoint::GetBlock);
  const FileSizes second = bench::make_tree(tmp / "a", "more", std::vector<std::uint64_t>(40, 3000), 12);
  other.handle->wake(Wake::Local);
  ASSERT_TRUE(eventually([&] { return service->held(fake::Endpoint::GetBlock) > 0; }));
  const std::string edited = first.begin()->first;
  std::ofstream(tmp / "b" / edited, std::ios::app) << "the user's words";
  const std::uint64_t edited_size = first.begin()->second + std::string("the user's words").size();
  ASSERT_TRUE(eventually([&] { return tap->wakes.load() > 0; })) << "the user's edit woke nothing";
  service->release(fake::Endpoint::GetBlock);

  FileSizes all = first;
  all.insert(second.begin(), second.end());
  all[edited] = edited_size;
  ASSERT_TRUE(watched.box->wait_done(0, kLimit, [&] { return bench::list_files(tmp / "b") == all && on_service() == all; }))
      << watched.box->describe();
}

TEST_F(WatchedDrive, OutOfWatchesTheStatusSaysSoAndRescansFindTheUnwatchedFolder) {
  fs::create_directories(tmp / "b" / "unwatched");
  watch::ScarceWatches scarce;
  watch::WatchOptions options;
  options.add_watch = scarce.add_watch();
  options.retry = 200ms;
  start_watched(std::move(options));
  const std::string text = short_of_watches_message();
  ASSERT_TRUE(watched.box->wait_message([&](const auto& m) { return m == text; }, kLimit)) << watched.box->describe();
  ASSERT_TRUE(watched.box->wait_done(0, kLimit, [] { return true; })) << watched.box->describe();

  // No event tells of it; only a rescan finds it.
  std::ofstream(tmp / "b" / "unwatched" / "new.txt") << "made where nothing watches";
  ASSERT_TRUE(eventually([&] { return on_service().count("unwatched/new.txt") == 1; }));
  EXPECT_TRUE(watched.box->wait_message([&](const auto& m) { return m == text; }, kLimit)) << watched.box->describe();

  // Watches to be had again: the message goes.
  scarce.full = false;
  EXPECT_TRUE(watched.box->wait_message([](const auto& m) { return !m.has_value(); }, kLimit))
      << watched.box->describe();
}

}  // namespace
}  // namespace drive::sync
