// Streaming database files: names, removal and the change counter.
#include "drive/stream/stream_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "drive/store/identity.h"
#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(StreamFiles, NamesFollowTheStoreKey) {
  StoreIdentity id{"https://api.example", AccountId::generate(), NamespaceId::generate()};
  EXPECT_EQ(stream::file_name(id), id.key() + ".stream.sqlite");
  EXPECT_EQ(store::file_name(id), id.key() + ".sqlite");
  EXPECT_EQ(stream::stage_dir("/d/stores/k.stream.sqlite"), fs::path("/d/stores/k.stream.sqlite.stage"));
}

TEST(StreamFiles, DestroyRemovesWhatIsThere) {
  testing::TempDir tmp;
  const fs::path db = tmp / "k.stream.sqlite";
  EXPECT_TRUE(StreamStore::destroy(db).ok());  // never existed

  // Only the -shm file is there, so a missing database file must not end the removal early.
  touch(db.string() + "-shm");
  ASSERT_TRUE(StreamStore::destroy(db).ok());
  EXPECT_FALSE(fs::exists(db.string() + "-shm"));

  touch(db);
  touch(db.string() + "-wal");
  // The nested file makes the stage folder non-empty, so clearing it takes a recursive delete.
  fs::create_directories(stream::stage_dir(db) / "nested");
  touch(stream::stage_dir(db) / "nested" / "part");
  ASSERT_TRUE(StreamStore::destroy(db).ok());
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(StreamFiles, DestroyStopsAtTheFirstFailure) {
  testing::TempDir tmp;
  const fs::path db = tmp / "k.stream.sqlite";
  // The folder is empty, so a removal that also takes empty directories, as
  // std::filesystem::remove does, would succeed and break this test.
  fs::create_directories(db);  // the database path is a folder
  touch(db.string() + "-wal");
  touch(db.string() + "-shm");
  fs::create_directories(stream::stage_dir(db));
  auto r = StreamStore::destroy(db);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  // The companions survive, which pins the order: the database path is tried before them.
  EXPECT_TRUE(fs::exists(db.string() + "-wal"));
  EXPECT_TRUE(fs::exists(db.string() + "-shm"));
  EXPECT_TRUE(fs::exists(stream::stage_dir(db)));
}

TEST(StreamStore, BumpCountsAndFailsWithoutItsRow) {
  testing::TempDir tmp;
  auto store = StreamStore::open(tmp / "k.stream.sqlite");
  ASSERT_TRUE(store.ok()) << store.error();
  {
    auto locked = (*store)->lock();
    storage::Connection& db = locked.connection();
    // Without IF NOT EXISTS, this step also fails if open ever creates stream_state itself.
    ASSERT_TRUE(db.exec("CREATE TABLE stream_state (singleton INTEGER PRIMARY KEY, change INTEGER NOT NULL)").ok());
    // The table has no row yet, and bump must report that instead of counting from zero.
    auto empty = stream::bump(db);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().kind(), ErrorKind::Database);

    ASSERT_TRUE(db.exec("INSERT INTO stream_state VALUES (1, 41)").ok());
    // bump returns the value after the increment: 41 gives 42, and the next call builds on the
    // stored 42.
    EXPECT_EQ(*stream::bump(db), 42);
    EXPECT_EQ(*stream::bump(db), 43);
  }
  // Released with the guard: the next caller gets the connection.
  auto again = (*store)->lock();
  // The count goes on from 43, so it outlived the first guard.
  EXPECT_EQ(*stream::bump(again.connection()), 44);
}

}  // namespace
}  // namespace drive
