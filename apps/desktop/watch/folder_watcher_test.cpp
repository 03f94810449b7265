#include "desktop/watch/folder_watcher.h"
#include "desktop/watch/scarce_watches.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <functional>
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
  std::shared_ptr<WatchLink> link;  // its flag noted at each call, when set
  std::vector<bool> short_at;
  Callback callback() {
    return [this](const Event& e) {
      std::lock_guard lock(mu);
      events.push_back(e);
      if (link) short_at.push_back(link->short_of_watches.load());
      cv.notify_all();
    };
  }
  // Waits (60 s at most) until `done` holds of the calls so far.
  template <class F>
  bool wait(F done) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] { return done(); });
  }
  // Under mu.
  bool named_locked(const std::string& name) const {
    for (const auto& e : events)
      for (const auto& n : e.names)
        if (n == name) return true;
    return false;
  }
  std::size_t pathless_locked() const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.names.empty() ? 1u : 0u;
    return n;
  }
  bool saw(const std::string& name) {
    return wait([&] { return named_locked(name); });
  }
  bool wait_pathless(std::size_t at_least) {
    return wait([&] { return pathless_locked() >= at_least; });
  }
  // A call with no names made after the link's flag went down.
  bool wait_watching_all() {
    return wait([&] {
      for (std::size_t i = 0; i < events.size() && i < short_at.size(); ++i)
        if (events[i].names.empty() && !short_at[i]) return true;
      return false;
    });
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return events.size();
  }
  bool named(const std::string& name) {
    std::lock_guard lock(mu);
    return named_locked(name);
  }
  std::size_t pathless() {
    std::lock_guard lock(mu);
    return pathless_locked();
  }
};

WatchOptions linked(std::shared_ptr<WatchLink> link, AddWatch add_watch = {},
                    Duration retry = kShortOfWatchesPeriod) {
  WatchOptions o;
  o.link = std::move(link);
  o.add_watch = std::move(add_watch);
  o.retry = retry;
  return o;
}

std::uint64_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return static_cast<std::uint64_t>(st.st_ino);
}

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

// A placement the link knows of is left out; what the user does to the same
// path right after it, or instead of it, is reported. Each case ends with a
// user's file "sentinel", whose event comes after the case's own.
TEST(FolderWatcher, OwnPlacementsAreLeftOutAndTheUsersChangesAreNot) {
  struct Case {
    const char* name;
    // Does the case's steps in `dir` with `own`.
    std::function<void(const fs::path& dir, OwnPlacements& own)> steps;
    bool reported;  // "target" is among the names
  };
  auto temp_file = [](const fs::path& dir) {
    const fs::path temp = dir / ".ulodrive-op.tmp";
    std::ofstream(temp) << "downloaded";
    return temp;
  };
  auto place = [&](const fs::path& dir, OwnPlacements& own) {
    const fs::path temp = temp_file(dir);
    const auto inode = inode_of(temp);
    auto note = own.expect("target", inode);
    fs::rename(temp, dir / "target");
    note.placed(inode);
  };
  const std::vector<Case> cases = {
      {"a placed file", place, false},
      {"written right after its placement",
       [&](const fs::path& dir, OwnPlacements& own) {
         place(dir, own);
         std::ofstream(dir / "target", std::ios::app) << " and edited";
       },
       true},
      {"replaced right after its placement",
       [&](const fs::path& dir, OwnPlacements& own) {
         place(dir, own);
         std::ofstream(dir / "../mine") << "mine";
         fs::rename(dir / "../mine", dir / "target");
       },
       true},
      {"placed, then moved away and back",
       [&](const fs::path& dir, OwnPlacements& own) {
         place(dir, own);
         fs::rename(dir / "target", dir / "../away");
         fs::rename(dir / "../away", dir / "target");
       },
       true},
      {"a failed placement and the user's file in its place",
       [&](const fs::path& dir, OwnPlacements& own) {
         const fs::path temp = temp_file(dir);
         auto note = own.expect("target", inode_of(temp));
         std::ofstream(dir / "../mine") << "mine";
         fs::rename(dir / "../mine", dir / "target");
       },
       true},
      {"an own folder with own files in it",
       [&](const fs::path& dir, OwnPlacements& own) {
         auto note = own.expect("target");
         fs::create_directory(dir / "target");
         note.placed(inode_of(dir / "target"));
         std::ofstream(dir / "target" / ".ulodrive-op.tmp") << "x";
         const auto inode = inode_of(dir / "target" / ".ulodrive-op.tmp");
         auto file = own.expect("target/f", inode);
         fs::rename(dir / "target" / ".ulodrive-op.tmp", dir / "target" / "f");
         file.placed(inode);
       },
       false},
      // Made before the folder's watch could be added: only the walk that
      // adds it sees the file.
      {"an own folder the user put a file in at once",
       [&](const fs::path& dir, OwnPlacements& own) {
         auto note = own.expect("target");
         fs::create_directory(dir / "target");
         std::ofstream(dir / "target" / "users.txt") << "x";
         note.placed(inode_of(dir / "target"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive::testing::TempDir tmp;
    const fs::path dir = tmp / "drive";
    fs::create_directory(dir);
    auto link = std::make_shared<WatchLink>();
    Recorder r;
    auto w = FolderWatcher::start(dir, r.callback(), start_thread, linked(link));
    ASSERT_TRUE(w.ok());
    c.steps(dir, link->placements);
    std::ofstream(dir / "sentinel") << "x";
    ASSERT_TRUE(r.saw("sentinel"));
    EXPECT_EQ(r.named("target"), c.reported);
    w->reset();
  }
}

// Short of watches, the link says so and the watcher calls for a rescan
// every period; once the watch can be had, it is added, the flag is
// cleared and changes there are reported by name.
TEST(FolderWatcher, OutOfWatchesItSaysSoAndTriesAgain) {
  drive::testing::TempDir tmp;
  const fs::path dir = tmp / "drive";
  fs::create_directories(dir / "unwatched");
  fs::create_directories(dir / "watched");
  auto link = std::make_shared<WatchLink>();
  ScarceWatches scarce;
  Recorder r;
  r.link = link;
  auto w = FolderWatcher::start(dir, r.callback(), start_thread,
                                linked(link, scarce.add_watch(), 20ms));
  ASSERT_TRUE(w.ok());
  EXPECT_TRUE(link->short_of_watches.load());
  EXPECT_EQ((*w)->watched(), 2u);
  // A call at the start, then one every period while short.
  ASSERT_TRUE(r.wait_pathless(3));
  EXPECT_TRUE(link->short_of_watches.load());

  scarce.full = false;
  ASSERT_TRUE(r.wait_watching_all());
  EXPECT_FALSE(link->short_of_watches.load());
  EXPECT_EQ((*w)->watched(), 3u);
  std::ofstream(dir / "unwatched" / "new.txt") << "x";
  EXPECT_TRUE(r.saw("new.txt"));
  // Watching every folder, it calls for no more rescans.
  const std::size_t before = r.pathless();
  std::ofstream(dir / "watched" / "later.txt") << "x";
  ASSERT_TRUE(r.saw("later.txt"));
  EXPECT_LE(r.pathless(), before + 1);
}

}  // namespace
}  // namespace drive::watch
