// The runner's local helpers on real folders: free names, same-file checks,
// the planning date and the eviction policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "drive/engine/view.h"
#include "drive/runner/context.h"
#include "drive/runner/eviction.h"
#include "drive/runner/free_name.h"
#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

namespace fs = std::filesystem;

// Parent folders are made on the way, so a test can name a nested path at once. The stream is a
// temporary that closes at the end of the statement, so the bytes are on disk before a helper
// looks. An existing file is overwritten.
void touch(const fs::path& p, const std::string& content = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A free name comes back unchanged; a taken one gets a number, starting from 2. With "a.txt" and
// "a 2.txt" both present the answer is "a 3.txt", in the root and in "docs" alike.
TEST(FreeName, NumbersTheFirstFreeVariant) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  touch(tmp / "a.txt");
  touch(tmp / "a 2.txt");
  touch(tmp / "docs" / "a.txt");
  touch(tmp / "docs" / "a 2.txt");
  touch(tmp / "archive.tar.gz");
  touch(tmp / ".profile");
  fs::create_symlink(tmp / "nowhere", tmp / "link.txt");

  struct Row {
    std::optional<std::string> parent;
    std::string name;
    std::string expect;
  };
  // The result includes the parent folder, and no parent means the root. The number goes before
  // the last extension alone, hence "archive.tar 2.gz", and a leading dot starts no extension,
  // hence ".profile 2".
  const Row rows[] = {
      {std::nullopt, "a.txt", "a 3.txt"},
      {"docs", "a.txt", "docs/a 3.txt"},
      {std::nullopt, "free.txt", "free.txt"},
      {std::nullopt, "archive.tar.gz", "archive.tar 2.gz"},
      {std::nullopt, ".profile", ".profile 2"},
      {std::nullopt, "link.txt", "link 2.txt"},  // a dangling link still takes the name
  };
  for (const Row& r : rows) {
    auto got = runner::free_name(disk, r.parent, r.name);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, r.expect);
  }
}

// The search has an end: with "n" and "n 2" to "n 999" taken, it gives an error although "n 1000"
// would be free.
TEST(FreeName, FailsWhenEveryNumberIsTakenOrTheDiskRefuses) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  touch(tmp / "n");
  for (int i = 2; i <= 999; ++i) touch(tmp / ("n " + std::to_string(i)));
  auto full = runner::free_name(disk, std::nullopt, "n");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().to_string(), "invalid value: no free name for n");

  // The parent ".." leads out of the folder. The refusal has to come back as an error; read as
  // "nothing is there", it would make "../x" look like a free name.
  auto bad = runner::free_name(disk, std::string(".."), "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidValue);
}

// The first path is relative to the drive folder, the second is a full path outside it. Sharing
// the file by hard link or having equal bytes both count as the same.
TEST(SameFile, HardLinksCopiesAndStrangers) {
  testing::TempDir tmp;
  DiskFs disk(tmp / "drive");
  touch(tmp / "drive" / "a", "same content");
  touch(tmp / "out" / "real", "same content");
  fs::create_hard_link(tmp / "drive" / "a", tmp / "out" / "hard");
  fs::create_symlink(tmp / "out" / "hard", tmp / "out" / "link-to-hard");
  touch(tmp / "out" / "copy", "same content");
  touch(tmp / "out" / "other", "else content");  // same size, other bytes
  touch(tmp / "out" / "short", "same");
  // The target holds the same bytes as "a", so the last check below can fail only because "link"
  // is itself a link, not because of its content.
  fs::create_symlink(tmp / "out" / "real", tmp / "drive" / "link");
  EXPECT_TRUE(runner::same_file(disk, "a", tmp / "out" / "hard"));
  EXPECT_TRUE(runner::same_file(disk, "a", tmp / "out" / "link-to-hard"));  // the outside path's links count
  EXPECT_TRUE(runner::same_file(disk, "a", tmp / "out" / "copy"));
  EXPECT_FALSE(runner::same_file(disk, "a", tmp / "out" / "other"));
  EXPECT_FALSE(runner::same_file(disk, "a", tmp / "out" / "short"));
  // A file missing on either side is an ordinary "no", not an error.
  EXPECT_FALSE(runner::same_file(disk, "a", tmp / "out" / "missing"));
  EXPECT_FALSE(runner::same_file(disk, "missing", tmp / "out" / "copy"));
  // A link in the drive folder is not the file it points at.
  EXPECT_FALSE(runner::same_file(disk, "link", tmp / "out" / "real"));
}

// Times before 1970 are held at the first day, whether one millisecond or 400 days early.
TEST(Context, DatesInUtc) {
  struct Row {
    std::int64_t ms;
    const char* date;
  };
  // The pairs sit on day borders: 86,399,999 is the last millisecond of the first day and
  // 86,400,000 the first of the second. 2000 has a 29 February and 2100 has none. After 9999 the
  // year simply grows to five digits.
  const Row rows[] = {
      {0, "1970-01-01"},
      {-1, "1970-01-01"},
      {-86'400'000LL * 400, "1970-01-01"},
      {86'399'999, "1970-01-01"},
      {86'400'000, "1970-01-02"},
      {951'782'400'000LL, "2000-02-29"},
      {1'709'596'800'000LL, "2024-03-05"},
      {4'107'542'400'000LL, "2100-03-01"},
      {253'402'300'799'999LL, "9999-12-31"},
      {253'402'300'800'000LL, "10000-01-01"},
  };
  for (const Row& r : rows) EXPECT_EQ(runner::utc_date(r.ms), r.date) << r.ms;
  auto ctx = runner::context_at("Laptop", 1'709'596'800'000LL);
  EXPECT_EQ(ctx.label, "Laptop");
  EXPECT_EQ(ctx.date, "2024-03-05");
  // This form reads the current time, so only the length of a YYYY-MM-DD date can be checked.
  EXPECT_EQ(runner::context("x").date.size(), 10u);
}

// A candidate needs a Cached pin, a file entry in the index and a synced node with the same
// content hash.
TEST(Eviction, OnlyUnchangedCachedFiles) {
  const NodeId node = NodeId::generate();
  const ContentHash h = ContentHash::of("synced"), edited = ContentHash::of("edited");
  Pin cached{node, PinKind::Cached, 10, 20};
  IndexEntry file;
  file.path = "a.txt";
  file.id = node;
  file.kind = NodeKind::File;
  file.size = 6;
  file.content_hash = h;
  NodeState synced{node, NodeId::generate(), "a.txt", NodeKind::File, h, std::nullopt, 1};

  auto got = runner::eviction_candidate(cached, &file, &synced);
  ASSERT_TRUE(got.has_value());
  // The last use, 20, comes from the pin and the 6 bytes from the index entry.
  EXPECT_EQ(*got, (runner::EvictCandidate{20, node, 6}));

  // Each variant departs from the accepted set in a single field, so a failing check points at one
  // rule.
  IndexEntry changed = file;
  changed.content_hash = edited;
  IndexEntry folder = file;
  folder.kind = NodeKind::Folder;
  IndexEntry unhashed = file;
  unhashed.content_hash.reset();
  NodeState synced_unhashed = synced;
  synced_unhashed.content_hash.reset();
  Pin kept = cached;
  kept.kind = PinKind::Pinned;

  EXPECT_FALSE(runner::eviction_candidate(cached, &changed, &synced));  // edited since the sync
  EXPECT_FALSE(runner::eviction_candidate(cached, &folder, &synced));
  EXPECT_FALSE(runner::eviction_candidate(cached, &file, nullptr));  // not in the synced tree
  EXPECT_FALSE(runner::eviction_candidate(cached, nullptr, &synced));
  EXPECT_FALSE(runner::eviction_candidate(cached, &unhashed, &synced));
  EXPECT_FALSE(runner::eviction_candidate(kept, &file, &synced));
  // Two absent hashes count as equal; an absent hash on one side only, as checked above, does not.
  EXPECT_TRUE(runner::eviction_candidate(cached, &unhashed, &synced_unhashed));

  // Least recently used first, ties by node id.
  runner::EvictCandidate a{5, NodeId::generate(), 100}, b{5, NodeId::generate(), 1}, c{9, NodeId::generate(), 1};
  // Here a has 100 bytes and b has 1, which shows that size plays no part in the order.
  EXPECT_LT(a, b);  // ids are generated in increasing order
  EXPECT_LT(b, c);
}

TEST(Eviction, BytesOverTheLimit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t limit, used, wanted, over;
  };
  // The excess is used + wanted - limit, never below zero: 60 + 41 - 100 = 1. In the last row a
  // plain sum would wrap round to 0 and report nothing over.
  const Case cases[] = {
      {0, 500, 500, 0},            // no limit
      {100, 60, 40, 0},            // exactly full still fits
      {100, 60, 41, 1},
      {100, 200, 0, 100},          // already over without a download
      {100, kMax, 1, kMax - 100},  // the sum saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::bytes_over(c.limit, c.used, c.wanted), c.over) << c.limit << " " << c.used << " " << c.wanted;
  }
}

// A drive of cached files under the root, one of them edited since the sync
// and one inside a folder kept offline by a pin.
class EvictionChoice : public ::testing::Test {
 protected:
  // Adds one cached file to the view and returns its id for the expected lists. All three trees
  // hold the same node, so only `edited` can make the file differ from its synced state.
  NodeId file(const std::string& name, std::int64_t size, std::int64_t used_at, std::optional<NodeId> parent = {},
              bool edited = false) {
    const NodeId id = NodeId::generate();
    const ContentHash synced = ContentHash::of("synced " + name);
    NodeState node{id, parent ? *parent : view.root, name, NodeKind::File, synced, std::nullopt, 1};
    IndexEntry entry;
    // The prefix is fixed, so the only parent that gives a matching path is `kept`.
    entry.path = parent ? "kept/" + name : name;
    entry.id = id;
    entry.kind = NodeKind::File;
    entry.size = size;
    // An edit shows only in the index hash; the trees keep the synced one.
    entry.content_hash = edited ? ContentHash::of("edited") : synced;
    view.apply(Outcome{}.upsert(Tree::Remote, node).upsert(Tree::Local, node).upsert(Tree::Synced, node).entry(entry));
    // Files inside `kept` get a Cached pin too, so what spares them is the folder's pin and not
    // their own.
    view.pins[id] = Pin{id, PinKind::Cached, 0, used_at};
    return id;
  }

  void SetUp() override {
    view.apply(Outcome{}.upsert(Tree::Remote, NodeState{kept, view.root, "kept", NodeKind::Folder, std::nullopt,
                                                        std::nullopt, 1}));
    view.pins[kept] = Pin{kept, PinKind::Pinned, 0, 0};
  }

  View view{NodeId::generate()};
  NodeId kept = NodeId::generate();
};

// By last use the order is b (10), c (20), a (30). The edited file and the one inside `kept` are
// older and larger than these, so they would be taken first if they were not ruled out.
TEST_F(EvictionChoice, LeastRecentlyUsedFirstUntilEnoughIsFreed) {
  const NodeId a = file("a", 40, 30);
  const NodeId b = file("b", 50, 10);
  const NodeId c = file("c", 60, 20);
  file("edited", 500, 1, std::nullopt, true);
  file("inside", 500, 2, kept);

  EXPECT_EQ(runner::choose_evictions(view, 0), std::vector<NodeId>{});
  // b's 50 bytes are exactly enough. At 51 they fall one byte short, and c is taken whole.
  EXPECT_EQ(runner::choose_evictions(view, 50), (std::vector<NodeId>{b}));
  EXPECT_EQ(runner::choose_evictions(view, 51), (std::vector<NodeId>{b, c}));
  // Not enough: every candidate, but never the edit or what a pin keeps.
  EXPECT_EQ(runner::choose_evictions(view, 10'000), (std::vector<NodeId>{b, c, a}));
  // Files count towards the budget, folders do not.
  EXPECT_EQ(runner::used_bytes(view.index), 40u + 50u + 60u + 500u + 500u);
}

}  // namespace
}  // namespace drive
