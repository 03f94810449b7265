/*
 * Runs StreamDrive against a real SQLite file in a temp folder, with tables created by hand and
 * rows written through raw SQL. Eviction tests check order, filters and the stopping point; pin
 * tests check inheritance, change stamps and rollback; the last ones feed loops, bad ids, a very
 * deep chain and broken columns. The helpers share the store's connection with the drive under
 * test, each taking the lock only for its own call.
 */
#include "drive/stream/stream_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

class StreamDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = StreamStore::open(dir / "d.stream.sqlite");
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = std::shared_ptr<StreamStore>(std::move(*opened));
    // Opening a store creates no tables, so the fixture makes the ones the queries name. The
    // stream_state row must exist, since raising the change number fails without it.
    sql("CREATE TABLE items (id TEXT PRIMARY KEY, parent_id TEXT, kind TEXT, size INTEGER, removed INTEGER NOT NULL"
        " DEFAULT 0, change INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE materialized (node_id TEXT PRIMARY KEY, fetched_at INTEGER);"
        "CREATE TABLE writes (node_id TEXT PRIMARY KEY);"
        "CREATE TABLE pins (node_id TEXT PRIMARY KEY, pinned_at INTEGER);"
        "CREATE TABLE stream_state (singleton INTEGER PRIMARY KEY, change INTEGER NOT NULL);"
        "INSERT INTO stream_state VALUES (1, 0);");
  }

  // The assertion leaves only this helper, so a failed statement marks the test as failed but the
  // test body goes on.
  void sql(const std::string& text) {
    auto lock = store->lock();
    auto st = lock.connection().exec(text);
    ASSERT_TRUE(st.ok()) << st.error();
  }
  // Returns -1 when there is no row or the value cannot be read as an integer.
  std::int64_t scalar(const std::string& text) {
    auto lock = store->lock();
    auto s = lock.connection().prepare(text);
    EXPECT_TRUE(s.ok()) << s.error();
    if (!s.ok() || !s->step().value_or(false)) return -1;
    return s->integer(0).value_or(-1);
  }
  // A default-built NodeId is a fresh id each time; a repeated one would break the primary key.
  // The item is not in the cache until cached() adds it.
  NodeId item(std::optional<NodeId> parent, const std::string& kind, std::int64_t size, bool removed = false) {
    NodeId id;
    sql("INSERT INTO items (id, parent_id, kind, size, removed) VALUES ('" + id.to_string() + "', " +
        (parent ? "'" + parent->to_string() + "'" : std::string("NULL")) + ", '" + kind + "', " +
        std::to_string(size) + ", " + (removed ? "1" : "0") + ")");
    return id;
  }
  void cached(const NodeId& id, std::int64_t at) {
    sql("INSERT INTO materialized VALUES ('" + id.to_string() + "', " + std::to_string(at) + ")");
  }

  drive::testing::TempDir dir;
  std::shared_ptr<StreamStore> store;
};

TEST_F(StreamDriveTest, EvictsOldestUnpinnedFilesUntilTheCacheFits) {
  StreamDrive drive(store);
  EXPECT_EQ(*drive.cache_bytes(), 0);
  EXPECT_TRUE(drive.evictable(0)->empty());

  const NodeId folder = item(std::nullopt, "folder", 0);
  const NodeId a = item(folder, "file", 10);
  const NodeId b = item(folder, "file", 20);
  const NodeId c = item(folder, "file", 30);
  const NodeId written = item(folder, "file", 40);
  const NodeId gone = item(folder, "file", 50, true);
  // Inserted out of time order, so the expected a, b, c can only come from sorting by fetch time.
  cached(c, 3);
  cached(a, 1);
  cached(b, 2);
  // The written and the removed file get the earliest time and would lead the list if the filters
  // let them through.
  cached(written, 0);
  cached(gone, 0);
  sql("INSERT INTO writes VALUES ('" + written.to_string() + "')");

  EXPECT_EQ(*drive.cache_bytes(), 100);  // the written file counts, the removed one does not
  // Evicting all three frees 60 of 100 bytes; the 40 bytes with a pending write stay, although the
  // limit is 0.
  EXPECT_EQ(*drive.evictable(0), (std::vector<NodeId>{a, b, c}));
  EXPECT_EQ(*drive.evictable(75), (std::vector<NodeId>{a, b}));  // 25 over: a (10) is not enough
  // A cache exactly at its limit needs no eviction.
  EXPECT_TRUE(drive.evictable(100)->empty());

  // Only the parent is pinned; its files are protected through the ancestor walk.
  ASSERT_TRUE(drive.pin(folder, true).ok());
  EXPECT_TRUE(drive.evictable(0)->empty());
}

TEST_F(StreamDriveTest, EqualFetchTimesGoInIdOrder) {
  StreamDrive drive(store);
  const NodeId x = item(std::nullopt, "file", 1);
  const NodeId y = item(std::nullopt, "file", 1);
  cached(x, 5);
  cached(y, 5);
  auto out = *drive.evictable(0);
  ASSERT_EQ(out.size(), 2u);
  // Compared as text because the query sorts the id column as text.
  EXPECT_LT(out[0].to_string(), out[1].to_string());
}

TEST_F(StreamDriveTest, PinsCoverTheSubtreeAndStampExistingItems) {
  StreamDrive drive(store);
  const NodeId top = item(std::nullopt, "folder", 0);
  const NodeId mid = item(top, "folder", 0);
  const NodeId leaf = item(mid, "file", 1);
  const NodeId removed = item(mid, "file", 1, true);

  ASSERT_TRUE(drive.pin(mid, true).ok());
  EXPECT_TRUE(*drive.is_pinned(leaf));
  EXPECT_TRUE(*drive.is_pinned(mid));
  EXPECT_FALSE(*drive.is_pinned(top));
  // The first pin moves the change number from 0 to 1 and stamps that on the subtree; the removed
  // file keeps 0.
  EXPECT_EQ(scalar("SELECT change FROM items WHERE id = '" + leaf.to_string() + "'"), 1);
  EXPECT_EQ(scalar("SELECT change FROM items WHERE id = '" + removed.to_string() + "'"), 0);

  const std::int64_t first = scalar("SELECT pinned_at FROM pins");
  // The repeated pin adds no row and keeps the old time, but still counts as a change.
  ASSERT_TRUE(drive.pin(mid, true).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 1);
  EXPECT_EQ(scalar("SELECT pinned_at FROM pins"), first);
  EXPECT_EQ(scalar("SELECT change FROM stream_state"), 2);

  ASSERT_TRUE(drive.pin(top, true).ok());
  ASSERT_TRUE(drive.pin(mid, false).ok());
  EXPECT_TRUE(*drive.is_pinned(leaf));  // still under the pinned top
  ASSERT_TRUE(drive.pin(top, false).ok());
  EXPECT_FALSE(*drive.is_pinned(leaf));
  // One step for each of the five pin calls above, including the repeated one.
  EXPECT_EQ(scalar("SELECT change FROM stream_state"), 5);
}

TEST_F(StreamDriveTest, AFailedPinChangesNothing) {
  StreamDrive drive(store);
  const NodeId n = item(std::nullopt, "file", 1);
  // Makes the change number step fail after the pin row was inserted, so an empty pins table shows
  // that the insert was rolled back.
  sql("DELETE FROM stream_state");
  auto st = drive.pin(n, true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), ErrorKind::Database);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 0);
  // The lock was released: the next call goes through.
  EXPECT_FALSE(*drive.is_pinned(n));
}

TEST_F(StreamDriveTest, AncestorWalksStopAtLoopsBadIdsAndDepth) {
  StreamDrive drive(store);
  // A chain of 4098 folders: the pin at its top lies 4097 levels above the leaf.
  NodeId top = item(std::nullopt, "folder", 0);
  ASSERT_TRUE(drive.pin(top, true).ok());
  NodeId below = top;
  // One transaction around the inserts avoids a commit for each of the 4097 rows. It must be
  // closed before drive.pin() could be called, as that begins its own.
  sql("BEGIN");
  for (int i = 0; i < 4097; ++i) below = item(below, "folder", 0);
  sql("COMMIT");
  EXPECT_FALSE(*drive.is_pinned(below));

  // Each is the other's parent and neither is pinned, so only the depth limit ends the walk.
  NodeId a;
  NodeId b;
  sql("INSERT INTO items (id, parent_id, kind) VALUES ('" + a.to_string() + "', '" + b.to_string() + "', 'folder')");
  sql("INSERT INTO items (id, parent_id, kind) VALUES ('" + b.to_string() + "', '" + a.to_string() + "', 'folder')");
  EXPECT_FALSE(*drive.is_pinned(a));

  // An unreadable parent id counts as no parent, and the unreadable pin is ignored instead of
  // causing an error.
  const NodeId odd = item(std::nullopt, "file", 1);
  sql("UPDATE items SET parent_id = 'not-an-id' WHERE id = '" + odd.to_string() + "'");
  sql("INSERT INTO pins VALUES ('garbage', 1)");
  EXPECT_FALSE(*drive.is_pinned(odd));
}

TEST_F(StreamDriveTest, MistypedColumnsAndMissingTablesAreDatabaseErrors) {
  StreamDrive drive(store);
  const NodeId odd = item(std::nullopt, "file", 1);
  cached(odd, 1);
  // SQLite keeps text that does not look like a number even in an INTEGER column. SUM then yields
  // a floating-point value, which the integer read refuses.
  sql("UPDATE items SET size = 'ten' WHERE id = '" + odd.to_string() + "'");
  auto mistyped = drive.cache_bytes();
  ASSERT_FALSE(mistyped.ok());
  EXPECT_EQ(mistyped.error().kind(), ErrorKind::Database);

  // Here the failure comes earlier, when the query is prepared.
  sql("DROP TABLE materialized");
  auto r = drive.cache_bytes();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
}

}  // namespace
}  // namespace drive
