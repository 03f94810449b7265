// The folder scan on real trees: identity across moves, what gets read, and
// what happens to items that are changing, unreadable or gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "drive/disk/disk_fs.h"
#include "drive/testing/fs_faults.h"
#include "drive/testing/temp_dir.h"
#include "disk_fixture.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using disk::testing::mtime_of;
using disk::testing::set_mtime;
using disk::testing::write_file;

constexpr std::int64_t kSec = 1'000'000'000;
// A fixed clock for every scan of these tests; files are dated against it.
constexpr std::int64_t kStart = 1'800'000'000LL * kSec;

class ScanTest : public ::testing::Test {
 protected:
  // Writes a file dated an hour before kStart, so that it counts as settled.
  void put(const std::string& rel, const std::string& content, std::int64_t mtime = kStart - 3600 * kSec) {
    write_file(tmp_ / rel, content);
    set_mtime(tmp_ / rel, mtime);
  }
  LocalScan scan(const Index& previous, std::int64_t start = kStart) {
    auto r = disk_.scan_at(root_, previous, start);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : LocalScan{};
  }
  static NodeId id_at(const LocalScan& s, const std::string& path) { return s.index.at(path).id; }
  // The node of that name, or a default one (empty name) when absent.
  static NodeState node_named(const LocalScan& s, const std::string& name) {
    for (const NodeState& n : s.nodes) {
      if (n.name == name) return n;
    }
    return NodeState{};
  }

  testing::TempDir tmp_;
  DiskFs disk_{tmp_.path()};
  NodeId root_ = NodeId::generate();
};

TEST_F(ScanTest, UnchangedTreeReadsNothingAndKeepsEveryId) {
  put("a.txt", "alpha");
  put("docs/b.txt", "beta");
  put("docs/deep/c.txt", "gamma");
  LocalScan first = scan({});
  EXPECT_EQ(first.hashed, 3u);
  ASSERT_EQ(first.nodes.size(), 5u);
  // Folders come before what they hold; top-level items hang off the root.
  EXPECT_EQ(first.nodes[0].name, "a.txt");
  EXPECT_EQ(first.nodes[0].parent_id, root_);
  EXPECT_EQ(first.nodes[1].name, "docs");
  EXPECT_EQ(node_named(first, "b.txt").parent_id, id_at(first, "docs"));
  EXPECT_EQ(node_named(first, "c.txt").content_hash, ContentHash::of("gamma"));
  EXPECT_FALSE(node_named(first, "deep").content_hash.has_value());
  EXPECT_EQ(first.index.at("docs").mtime_ns, 0);

  LocalScan second = scan(first.index);
  EXPECT_EQ(second.hashed, 0u);
  EXPECT_EQ(second.nodes, first.nodes);
  EXPECT_EQ(second.index, first.index);
  EXPECT_TRUE(second.unreadable.empty());
  EXPECT_EQ(second.unsettled, 0u);
}

TEST_F(ScanTest, EmptyFolderAndMissingFolder) {
  put("x.txt", "x");
  LocalScan before = scan({});
  fs::remove(tmp_ / "x.txt");
  LocalScan empty = scan(before.index);
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_TRUE(empty.index.empty());

  // A drive folder that is gone must not read as "everything deleted".
  DiskFs gone(tmp_ / "no-such-folder");
  auto r = gone.scan_at(root_, before.index, kStart);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_not_found_io());
}

TEST_F(ScanTest, MovedFileKeepsItsIdByInodeWithoutBeingRead) {
  put("a/x.txt", "content");
  fs::create_directories(tmp_ / "b");
  LocalScan before = scan({});
  fs::rename(tmp_ / "a" / "x.txt", tmp_ / "b" / "y.txt");
  LocalScan after = scan(before.index);
  EXPECT_EQ(after.hashed, 0u);
  EXPECT_EQ(id_at(after, "b/y.txt"), id_at(before, "a/x.txt"));
  EXPECT_EQ(node_named(after, "y.txt").parent_id, id_at(before, "b"));
  EXPECT_EQ(after.index.count("a/x.txt"), 0u);
}

TEST_F(ScanTest, HardLinkedEntriesBothMissingYieldTheLaterOne) {
  put("h1", "linked");
  fs::create_hard_link(tmp_ / "h1", tmp_ / "h2");
  LocalScan before = scan({});
  fs::rename(tmp_ / "h2", tmp_ / "moved");
  fs::remove(tmp_ / "h1");
  LocalScan after = scan(before.index);
  EXPECT_EQ(after.hashed, 0u);
  EXPECT_EQ(id_at(after, "moved"), id_at(before, "h2"));
  EXPECT_EQ(after.index.size(), 1u);
}

TEST_F(ScanTest, DeepFolderMoveKeepsEveryIdBelowIt) {
  put("a/b/c/d/e/f.txt", "deep");
  put("a/b/side.txt", "side");
  fs::create_directories(tmp_ / "z");
  LocalScan before = scan({});
  fs::rename(tmp_ / "a", tmp_ / "z" / "moved");
  LocalScan after = scan(before.index);
  EXPECT_EQ(after.hashed, 0u);
  const std::map<std::string, std::string> moves = {
      {"a", "z/moved"},
      {"a/b", "z/moved/b"},
      {"a/b/c/d/e", "z/moved/b/c/d/e"},
      {"a/b/c/d/e/f.txt", "z/moved/b/c/d/e/f.txt"},
      {"a/b/side.txt", "z/moved/b/side.txt"},
  };
  for (const auto& [old_path, new_path] : moves) EXPECT_EQ(id_at(after, new_path), id_at(before, old_path)) << new_path;
  EXPECT_EQ(after.index.size(), before.index.size());
}

TEST_F(ScanTest, CopiedFileTakesOverOnlyAUniqueContentMatch) {
  put("one.txt", "same bytes");
  LocalScan before = scan({});
  // Copy and delete: a new inode, found by its content.
  put("renamed.txt", "same bytes");
  fs::remove(tmp_ / "one.txt");
  LocalScan unique = scan(before.index);
  EXPECT_EQ(unique.hashed, 1u);
  EXPECT_EQ(id_at(unique, "renamed.txt"), id_at(before, "one.txt"));

  // Two missing files with that content: no id is taken over.
  put("twin.txt", "same bytes");
  LocalScan two = scan(unique.index);
  // Written before the others go, so it cannot reuse one of their inodes.
  put("third.txt", "same bytes");
  fs::remove(tmp_ / "renamed.txt");
  fs::remove(tmp_ / "twin.txt");
  LocalScan ambiguous = scan(two.index);
  const NodeId third = id_at(ambiguous, "third.txt");
  EXPECT_NE(third, id_at(two, "renamed.txt"));
  EXPECT_NE(third, id_at(two, "twin.txt"));
  EXPECT_EQ(ambiguous.index.size(), 1u);
}

// The file system hands a deleted file's inode to the next new file: here
// the index is given the new file's inode, as if "X.txt" had had it.
TEST_F(ScanTest, AFileUnderADeletedFilesInodeTakesItsIdOnlyWhenItIsPlausiblyTheSame) {
  struct Case {
    const char* name;
    const char* path;      // where the file stands after the change
    const char* content;   // written there, unless renamed
    bool rename;           // "X.txt" renamed to path (size and time kept)
    bool recent;           // written just now, still settling
    bool same_id;
  };
  const Case cases[] = {
      {"an unrelated new file", "sub/Y.txt", "not the same at all", false, false, false},
      {"an unrelated new file still being written", "sub/Y.txt", "not the same at all", false, true, false},
      {"a rename", "sub/Z.txt", nullptr, true, false, true},
      {"a move that keeps the name, edited", "sub/X.txt", "edited after the move", false, false, true},
      {"another name, the same content, a new time", "sub/Y.txt", "x content", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_.path());
    fs::create_directories(tmp_ / "sub");
    put("X.txt", "x content", kStart - 7200 * kSec);
    LocalScan before = scan({});
    if (c.rename) {
      fs::rename(tmp_ / "X.txt", tmp_ / c.path);
    } else {
      fs::remove(tmp_ / "X.txt");
      put(c.path, c.content, c.recent ? kStart - kSec : kStart - 3600 * kSec);
    }
    Index previous = before.index;
    struct ::stat st {};
    ASSERT_EQ(::lstat((tmp_ / c.path).c_str(), &st), 0);
    IndexEntry x = previous.at("X.txt");
    x.inode = static_cast<std::int64_t>(st.st_ino);
    previous.insert_or_assign(std::move(x));

    LocalScan after = scan(previous);
    EXPECT_EQ(after.index.count("X.txt"), 0u);
    if (c.recent) {
      // Left for a later scan, and not under the old id meanwhile.
      EXPECT_EQ(after.index.count(c.path), 0u);
      EXPECT_EQ(after.unsettled, 1u);
      for (const NodeState& n : after.nodes) EXPECT_NE(n.id, id_at(before, "X.txt"));
      continue;
    }
    ASSERT_EQ(after.index.count(c.path), 1u);
    EXPECT_EQ(id_at(after, c.path) == id_at(before, "X.txt"), c.same_id);
    if (c.rename) {
      EXPECT_EQ(after.hashed, 0u);
    }
  }
}

TEST_F(ScanTest, FileReplacedByFolderIsANewItem) {
  put("x", "a file");
  LocalScan before = scan({});
  fs::remove(tmp_ / "x");
  put("x/inner.txt", "inside");
  LocalScan after = scan(before.index);
  ASSERT_EQ(after.index.at("x").kind, NodeKind::Folder);
  EXPECT_NE(id_at(after, "x"), id_at(before, "x"));
  EXPECT_EQ(after.index.count("x/inner.txt"), 1u);
}

TEST_F(ScanTest, RecentChangesWaitButFutureTimesAreHashed) {
  put("edited.txt", "v1");
  LocalScan before = scan({});
  const IndexEntry old = before.index.at("edited.txt");

  // Changed 1.9 s before the scan: not read, old state kept.
  put("edited.txt", "version 2", kStart - 1'900'000'000);
  put("fresh.txt", "new", kStart - 1'900'000'000);
  LocalScan waiting = scan(before.index);
  EXPECT_EQ(waiting.unsettled, 2u);
  EXPECT_EQ(waiting.hashed, 0u);
  EXPECT_EQ(waiting.index.at("edited.txt"), old);
  EXPECT_EQ(node_named(waiting, "edited.txt").content_hash, ContentHash::of("v1"));
  EXPECT_EQ(waiting.index.count("fresh.txt"), 0u);

  // Two seconds later both are read.
  LocalScan settled = scan(waiting.index, kStart - 1'900'000'000 + 2 * kSec);
  EXPECT_EQ(settled.unsettled, 0u);
  EXPECT_EQ(settled.index.at("edited.txt").content_hash, ContentHash::of("version 2"));
  EXPECT_EQ(settled.index.at("edited.txt").id, old.id);
  EXPECT_EQ(settled.index.count("fresh.txt"), 1u);

  // Just ahead of the clock is still changing; far ahead is hashed like any
  // file, or it would never sync.
  put("soon.txt", "soon", kStart + 1'900'000'000);
  put("future.txt", "future", kStart + 3600 * kSec);
  LocalScan ahead = scan(settled.index);
  EXPECT_EQ(ahead.unsettled, 1u);
  EXPECT_EQ(ahead.index.count("soon.txt"), 0u);
  ASSERT_EQ(ahead.index.count("future.txt"), 1u);
  EXPECT_EQ(ahead.index.at("future.txt").content_hash, ContentHash::of("future"));

  // A recent file that matches its entry is simply unchanged.
  LocalScan matched = scan(settled.index, mtime_of(tmp_ / "edited.txt") + 1);
  EXPECT_EQ(matched.index.at("edited.txt"), settled.index.at("edited.txt"));
}

// An entry may have no hash: a download touched between its flush and its
// placing. Left out of a scan, its file would read as deleted locally.
TEST_F(ScanTest, AFileThatIsChangingOrUnreadableIsNeverLeftOut) {
  struct Case {
    const char* what;
    bool indexed_hash;
    bool unreadable;
    std::optional<ContentHash> want;  // the hash the scan gives the file
  };
  for (const Case& c : {
           Case{"changing, hashed entry: kept as indexed", true, false, ContentHash::of("as indexed")},
           Case{"changing, entry without hash: read now", false, false, ContentHash::of("on disk")},
           Case{"unreadable, hashed entry: kept as indexed", true, true, ContentHash::of("as indexed")},
           Case{"unreadable, entry without hash: kept without one", false, true, std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    // A second old: still settling for the first case pair only.
    put("placed.txt", "on disk", c.unreadable ? kStart - 3600 * kSec : kStart - kSec);
    struct ::stat st {};
    ASSERT_EQ(::lstat((tmp_ / "placed.txt").c_str(), &st), 0);
    const NodeId id = NodeId::generate();
    // The entry's times differ from the file's unless it lacks a hash (then
    // it matches, as the placing recorded it).
    IndexEntry entry = FileStat::from_metadata(st)->entry(
        "placed.txt", id, c.indexed_hash ? std::optional(ContentHash::of("as indexed")) : std::nullopt);
    if (c.indexed_hash) entry.mtime_ns -= kSec;
    const Index previous{{"placed.txt", entry}};

    drive::testing::FsFaultsGuard guard;
    if (c.unreadable) drive::testing::FsFaults::fail_open("placed.txt", EACCES);
    const LocalScan s = scan(previous);
    ASSERT_EQ(s.index.count("placed.txt"), 1u);
    EXPECT_EQ(s.index.at("placed.txt").id, id);
    EXPECT_EQ(s.index.at("placed.txt").content_hash, c.want);
    const NodeState node = node_named(s, "placed.txt");
    EXPECT_EQ(node.id, id);
    EXPECT_EQ(node.content_hash, c.want);
    EXPECT_EQ(s.unreadable, c.unreadable ? std::vector<std::string>{"placed.txt"} : std::vector<std::string>{});
    EXPECT_EQ(s.unsettled, c.unreadable ? 0u : 1u) << "a changing file is looked at again";
  }
}

TEST_F(ScanTest, UnreadableFolderKeepsItsIndexedContents) {
  // A folder that refuses to open; for a non-root user a folder without
  // permissions is tried as well.
  std::vector<std::string> folders = {"refusing"};
  const bool root_user = ::geteuid() == 0;
  if (!root_user) folders.push_back("locked");

  for (const std::string& f : folders) {
    drive::testing::FsFaultsGuard guard;
    SCOPED_TRACE(f);
    put(f + "/kept.txt", "kept");
    put(f + "/sub/deeper.txt", "deeper");
    // The previous index as a scan would have built it before the folder
    // became unreadable.
    DiskFs plain(tmp_.path());
    Index previous;
    NodeId folder_id = NodeId::generate(), kept_id = NodeId::generate(), sub_id = NodeId::generate(),
           deeper_id = NodeId::generate();
    auto stat_of = [&](const std::string& rel) {
      struct ::stat st {};
      ::lstat((tmp_ / rel).c_str(), &st);
      return *FileStat::from_metadata(st);
    };
    previous.insert_or_assign(stat_of(f).entry(f, folder_id, std::nullopt));
    previous.insert_or_assign(stat_of(f + "/kept.txt").entry(f + "/kept.txt", kept_id, ContentHash::of("kept")));
    previous.insert_or_assign(stat_of(f + "/sub").entry(f + "/sub", sub_id, std::nullopt));
    previous.insert_or_assign(stat_of(f + "/sub/deeper.txt").entry(f + "/sub/deeper.txt", deeper_id, ContentHash::of("deeper")));
    if (f == "locked") ::chmod((tmp_ / f).c_str(), 0);
    if (f == "refusing") drive::testing::FsFaults::fail_open(f, EACCES);

    LocalScan s = scan(previous);
    ASSERT_EQ(s.unreadable, std::vector<std::string>{f});
    EXPECT_EQ(s.index.at(f).id, folder_id);
    EXPECT_EQ(s.index.at(f + "/kept.txt"), previous.at(f + "/kept.txt"));
    EXPECT_EQ(s.index.at(f + "/sub/deeper.txt"), previous.at(f + "/sub/deeper.txt"));
    const NodeState deeper = node_named(s, "deeper.txt");
    EXPECT_EQ(deeper.id, deeper_id);
    EXPECT_EQ(deeper.parent_id, sub_id);
    EXPECT_EQ(node_named(s, "sub").parent_id, folder_id);

    ::chmod((tmp_ / f).c_str(), 0755);
    drive::testing::FsFaults::clear();
    fs::remove_all(tmp_ / f);
  }
}

// A listing or a metadata read that fails part-way (as on a network or
// FUSE folder) is a folder that cannot be read, never items that vanished.
TEST_F(ScanTest, AReadErrorInsideAFolderCarriesItsIndexedContents) {
  put("docs/a.txt", "a");
  put("docs/b.txt", "b");
  put("docs/c.txt", "c");
  put("docs/sub/d.txt", "d");
  put("top.txt", "top");
  const LocalScan first = scan({});
  ASSERT_EQ(first.index.size(), 7u);

  struct Case {
    const char* what;
    void (*arm)();
  };
  for (const Case& c : {
           Case{"fstatat of one item", [] { drive::testing::FsFaults::fail_stat("b.txt", EIO); }},
           Case{"fstatat of a folder", [] { drive::testing::FsFaults::fail_stat("sub", ESTALE); }},
           Case{"readdir part-way", [] { drive::testing::FsFaults::fail_listing_after("a.txt", EIO); }},
       }) {
    SCOPED_TRACE(c.what);
    drive::testing::FsFaultsGuard guard;
    c.arm();
    const LocalScan s = scan(first.index);
    EXPECT_EQ(s.unreadable, std::vector<std::string>{"docs"});
    EXPECT_EQ(s.index, first.index) << "every item kept as indexed";
    EXPECT_EQ(s.nodes.size(), first.nodes.size());
  }

  drive::testing::FsFaultsGuard guard;
  drive::testing::FsFaults::fail_listing_after("docs", EIO);
  auto whole = disk_.scan_at(root_, first.index, kStart);
  ASSERT_FALSE(whole.ok()) << "the drive folder itself cannot be listed";
  EXPECT_EQ(whole.error().io_code(), EIO);
}

// A name that cannot go to the service leaves the item out with all it
// holds, listed once as refused, never as unreadable: a folder never goes up
// without its contents. What was indexed there is not carried either.
TEST_F(ScanTest, ANameThatCannotSyncLeavesTheItemAndItsSubtreeOut) {
  put("dir\\with\\backslash/inner.txt", "in");
  put("dir\\with\\backslash/sub/deeper.txt", "deeper");
  put("odd\\name.txt", "x");
  put("caf\xe9.txt", "latin-1");
  put("bad\xff/inside.txt", "inside");
  put("docs/ok.txt", "ok");
  put("docs/n\xe4me/deep.txt", "deep");

  // As a scan that took the folder in would have indexed it.
  Index previous;
  for (const auto& [path, kind] : {std::pair{"dir\\with\\backslash", NodeKind::Folder},
                                   std::pair{"dir\\with\\backslash/inner.txt", NodeKind::File}}) {
    IndexEntry e;
    e.path = path;
    e.id = NodeId::generate();
    e.kind = kind;
    previous.insert_or_assign(std::move(e));
  }
  const LocalScan s = scan(previous);

  EXPECT_TRUE(s.unreadable.empty());
  const std::vector<RefusedName> refused = {
      {"bad\\x{ff}", NameRefusal::NotUtf8},
      {"caf\\x{e9}.txt", NameRefusal::NotUtf8},
      {"dir\\with\\backslash", NameRefusal::NotAllowed},
      {"docs/n\\x{e4}me", NameRefusal::NotUtf8},
      {"odd\\name.txt", NameRefusal::NotAllowed},
  };
  std::vector<RefusedName> got = s.refused;
  std::sort(got.begin(), got.end(), [](const RefusedName& a, const RefusedName& b) { return a.path < b.path; });
  EXPECT_EQ(got, refused);
  // What was indexed under a name now refused keeps its entry: a changed
  // rule is no evidence of a deletion. Nothing new under it is taken in.
  std::vector<std::string> paths;
  for (const auto& [path, entry] : s.index) paths.emplace_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"dir\\with\\backslash", "dir\\with\\backslash/inner.txt", "docs",
                                             "docs/ok.txt"}));
  EXPECT_EQ(s.nodes.size(), 4u);
}

TEST_F(ScanTest, StaleTemporaryFilesGoAfterAnHourOnlyInTheEngineForm) {
  const std::string young = ".ulodrive-0190a0b0-1c2d-7e3f-8a4b-000000003600.tmp";
  const std::string old = ".ulodrive-0190a0b0-1c2d-7e3f-8a4b-000000003601.tmp";
  const std::string users = ".ulodrive-notes.txt";
  put("sub/" + young, "t", kStart - 3600 * kSec);
  put("sub/" + old, "t", kStart - 3601 * kSec);
  put("sub/" + users, "mine", kStart - 7200 * kSec);
  LocalScan s = scan({});
  EXPECT_TRUE(fs::exists(tmp_ / "sub" / young));
  EXPECT_FALSE(fs::exists(tmp_ / "sub" / old));
  EXPECT_TRUE(fs::exists(tmp_ / "sub" / users));
  EXPECT_EQ(s.index.size(), 1u);  // only "sub"
}

}  // namespace
}  // namespace drive
