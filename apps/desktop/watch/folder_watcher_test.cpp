#include "watch/folder_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "drive/testing/temp_dir.h"

namespace drive::watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Event> events;
  Callback callback() {
    return [this](const Event& e) {
      std::lock_guard lock(mu);
      events.push_back(e);
      cv.notify_all();
    };
  }
  bool saw(const std::string& name) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] {
      for (const auto& e : events)
        for (const auto& n : e.names)
          if (n == name) return true;
      return false;
    });
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return events.size();
  }
};

TEST(FolderWatcher, NewFoldersAreWalkedAndWatched) {
  drive::testing::TempDir dir;
  Recorder r;
  auto w = FolderWatcher::start(dir.path(), r.callback());
  ASSERT_TRUE(w.ok());
  EXPECT_EQ((*w)->watched(), 1u);
  // Made in one go, before the watcher can add its watches on the way down.
  fs::create_directories(dir / "a" / "b" / "c");
  std::ofstream(dir / "a" / "b" / "c" / "deep.txt") << "x";
  ASSERT_TRUE(r.saw("a"));
  // Each folder is watched by now, so a later file three levels down wakes.
  for (int i = 0; i < 6000 && (*w)->watched() < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ((*w)->watched(), 4u);
  std::ofstream(dir / "a" / "b" / "c" / "later.txt") << "x";
  EXPECT_TRUE(r.saw("later.txt"));
}

TEST(FolderWatcher, LinksAreNeverFollowedAndFoldersWatchedOnce) {
  drive::testing::TempDir dir;
  fs::create_directories(dir / "drive" / "sub");
  fs::create_symlink("/", dir / "drive" / "root-link");
  fs::create_symlink("..", dir / "drive" / "sub" / "up");
  Recorder r;
  auto w = FolderWatcher::start(dir / "drive", r.callback());
  ASSERT_TRUE(w.ok());
  EXPECT_EQ((*w)->watched(), 2u);  // the drive folder and "sub" only
  // A link made later is not walked either.
  fs::create_symlink(dir.path(), dir / "drive" / "outside");
  ASSERT_TRUE(r.saw("outside"));
  EXPECT_EQ((*w)->watched(), 2u);
}

// A folder moved within the tree keeps its watches; folders made below it
// afterwards are found at its new place.
TEST(FolderWatcher, AMovedFolderKeepsWatchingBelowIt) {
  drive::testing::TempDir dir;
  fs::create_directories(dir / "a" / "b");
  Recorder r;
  auto w = FolderWatcher::start(dir.path(), r.callback());
  ASSERT_TRUE(w.ok());
  ASSERT_EQ((*w)->watched(), 3u);
  fs::rename(dir / "a", dir / "moved");
  ASSERT_TRUE(r.saw("moved"));
  EXPECT_EQ((*w)->watched(), 3u) << "the moved folders are not watched twice";
  fs::create_directory(dir / "moved" / "b" / "new");
  for (int i = 0; i < 6000 && (*w)->watched() < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ((*w)->watched(), 4u);
  std::ofstream(dir / "moved" / "b" / "new" / "x.txt") << "x";
  EXPECT_TRUE(r.saw("x.txt"));
}

TEST(FolderWatcher, ManyCreationsAreAllSeen) {
  drive::testing::TempDir dir;
  Recorder r;
  auto w = FolderWatcher::start(dir.path(), r.callback());
  ASSERT_TRUE(w.ok());
  for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("f" + std::to_string(i))) << "x";
  ASSERT_TRUE(r.saw("f9999"));
  // One call per read of events; a read never yields more calls than names.
  std::lock_guard lock(r.mu);
  std::size_t names = 0;
  for (const auto& e : r.events) names += e.names.size();
  EXPECT_GE(names, 10000u);
  EXPECT_LE(r.events.size(), names);
}

TEST(FolderWatcher, AFileIsNotAFolderToWatch) {
  drive::testing::TempDir dir;
  std::ofstream(dir / "file") << "x";
  Recorder r;
  EXPECT_FALSE(FolderWatcher::start(dir / "file", r.callback()).ok());
  EXPECT_FALSE(FolderWatcher::start(dir / "missing", r.callback()).ok());
}

}  // namespace
}  // namespace drive::watch
