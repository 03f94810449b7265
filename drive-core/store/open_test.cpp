/*
 * Exercises opening, reopening, destroying and discarding a store against real files on disk. Many
 * tests start from a Fixture that already holds an open store and use a Raw connection to the same
 * database, so rows can be checked or altered behind the store's back. Statistics make a round
 * trip: destroy writes them to a JSON archive beside the database, archived_stats reads that
 * archive in place, and the next open merges it into the tables and removes it. Refused calls are
 * checked for their error and often for what they must leave untouched on disk.
 */
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "drive/testing/files.h"
#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;
namespace fs = std::filesystem;

TEST(Open, NewFileGetsIdentityAndGenerationZero) {
  Fixture f;
  Raw raw(f.path);
  EXPECT_EQ(raw.text("SELECT server || ' ' || account_id || ' ' || namespace_id FROM store_identity"),
            f.id.server + " " + f.id.account.to_string() + " " + f.id.namespace_id.to_string());
  EXPECT_EQ(must(f.store.snapshot(false)).generation, 0);
  EXPECT_EQ(f.store.identity(), f.id);
}

TEST(Open, TheDriveFolderIdentityKeepsAllItsBitsAcrossAReopenAndLeavesTheGeneration) {
  Fixture f;
  EXPECT_EQ(must(f.store.folder_identity()), std::nullopt);
  // Both values have the top bit set, so they do not fit a signed 64-bit INTEGER as positive
  // numbers and must come back from negative ones. The low bits 01 and 02 would be lost if a value
  // passed through a double.
  const FolderIdentity high{0xFFFF'FFFF'FFFF'FF01u, 0x8000'0000'0000'0002u};
  must(f.store.set_folder_identity(FolderIdentity{1, 2}));
  // The table holds a single row, so a second call has to replace the first identity instead of
  // adding to it.
  must(f.store.set_folder_identity(high));
  // Recording the folder is not an engine commit: moving the generation here would make other
  // connections' snapshots look stale.
  EXPECT_EQ(must(f.store.snapshot(false)).generation, 0);
  // Opened while the fixture's store is still open, so the value must come from the file and not
  // from memory.
  Store again = must(Store::open(f.path, f.id));
  EXPECT_EQ(must(again.folder_identity()), high);
}

// Under the common umask 022 SQLite alone would make the database and its
// side files 0644, every file name of the drive readable by other users.
TEST(Open, TheStoreItsSideFilesAndItsArchiveAreTheUsersAlone) {
  using testing::mode_of;
  // Set explicitly so that the result does not depend on the caller's shell: under a umask of 077
  // every new file would be private anyway and the checks below would prove nothing.
  const mode_t old = ::umask(022);
  Fixture f;
  // The += appends to the file name itself, where / would add a path component: SQLite names its
  // side files by a plain suffix.
  const auto side = [&](const char* suffix) {
    fs::path p = f.path;
    p += suffix;
    return p;
  };
  f.step(false, [](Staged& s) { s.set_cursor(5); });
  // Open in WAL mode: the -wal and -shm files are there.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(side(suffix)), 0600) << suffix;

  // An older version's files, tightened by the next open while another
  // connection holds them (and keeps its locks: it still writes).
  for (const char* suffix : {"", "-wal", "-shm"}) fs::permissions(side(suffix), fs::perms(0644));
  // The temporary store closes at the end of this statement. The fixture's connection stays open,
  // so SQLite keeps the -wal and -shm files for the next check.
  ASSERT_TRUE(Store::open(f.path, f.id).ok());
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(side(suffix)), 0600) << suffix;
  // POSIX drops a process's record locks on a file as soon as it closes any descriptor for that
  // file, so a careless open and close while tightening modes could strip this connection's locks.
  f.step(false, [](Staged& s) { s.set_cursor(6); });

  { Store closed = std::move(f.store); }
  // The block above moved the store out of the fixture and closed it at its brace, so no
  // connection is open when the files go.
  ASSERT_TRUE(Store::destroy(f.path).ok());
  EXPECT_EQ(mode_of(f.dir / "store.stats.json"), 0600);
  ::umask(old);
}

TEST(Open, OtherIdentityIsRefusedWithExactTextAndWritesNothing) {
  Fixture f;
  f.step(false, [](Staged& s) { s.set_cursor(5); });
  // Leave an archive beside the file: a refused open must not import it.
  StatsHistory h{identity("https://api.example.test"), {{1, Counts{1, 1, 1, 1, 1}}}, 9};
  { std::ofstream(f.dir / "store.stats.json") << json::write(h).value(); }

  StoreIdentity other_account = f.id;
  other_account.account = AccountId::from_bytes(uuid(77, 0x40));
  StoreIdentity other_drive = f.id;
  other_drive.namespace_id = NamespaceId::from_bytes(uuid(78, 0x50));
  // Servers are compared as plain text, without URL normalisation: a trailing slash or a
  // capitalised host counts as another drive. The last two candidates differ from the store's
  // identity in one id only.
  for (const StoreIdentity& other :
       {identity("https://api.example.test/"), identity("https://API.example.test"), other_account, other_drive}) {
    auto r = Store::open(f.path, other);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::IdentityMismatch);
    EXPECT_EQ(r.error().to_string(), "store belongs to " + f.id.to_string() + ", not " + other.to_string());
  }
  Raw raw(f.path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM store_identity"), 1);
  // The archive holds one day, so a row here would mean that it was merged before the identity was
  // checked. It also has to stay on disk for the rightful open to import.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sync_stats"), 0);
  EXPECT_TRUE(fs::exists(f.dir / "store.stats.json"));
}

TEST(Open, UnidentifiedStoreWithDataIsRefusedButPinsAloneAreAdopted) {
  // Each of these tables alone must be enough to refuse, so every round starts from a fresh
  // fixture with a row in just one of them.
  for (const char* table :
       {"remote_nodes", "local_nodes", "synced_nodes", "pending_ops", "sync_state", "local_index"}) {
    SCOPED_TRACE(table);
    Fixture f;
    Raw raw(f.path);
    raw.exec("DELETE FROM store_identity");
    // The branches fill the columns the schema requires and gives no default. The three tree
    // tables share one layout and take the last branch.
    std::string insert = std::string("INSERT INTO ") + table;
    if (std::string(table) == "pending_ops")
      insert +=
          " (id, dedupe_key, kind, node_id, payload, next_attempt_at, created_at) VALUES ('a','k','u','n','{}',0,0)";
    else if (std::string(table) == "sync_state")
      insert += " VALUES ('ns', 1)";
    else if (std::string(table) == "local_index")
      insert += " (path, id, kind, size, mtime_ns) VALUES ('p', 'i', 'file', 0, 0)";
    else
      insert += " (id, name, kind, version) VALUES ('i', 'n', 'file', 1)";
    raw.exec(insert);
    auto r = Store::open(f.path, f.id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::IdentityMismatch);
    EXPECT_EQ(r.error().to_string(), "store belongs to an unidentified store with data, not " + f.id.to_string());
    // The refused open must not have written the requested identity, or a second attempt would
    // succeed.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM store_identity"), 0);
  }
  Fixture f;
  Raw raw(f.path);
  raw.exec("DELETE FROM store_identity");
  // Pins and imports do not count as drive data for the refusal, so with rows only there the open
  // succeeds and writes the missing identity row.
  raw.exec("INSERT INTO pins VALUES ('" + nid(1).to_string() + "', 'pinned', 1, 1)");
  raw.exec("INSERT INTO imports (id, parent_id, name, source, created_at) VALUES ('i', 'p', 'n', 's', 1)");
  ASSERT_TRUE(Store::open(f.path, f.id).ok());
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM store_identity"), 1);
}

TEST(Open, BadStoredIdsAndMissingFiles) {
  Fixture f;
  Raw(f.path).exec("UPDATE store_identity SET account_id = 'not-a-uuid'");
  auto r = Store::open(f.path, f.id);
  ASSERT_FALSE(r.ok());
  // The stored id is parsed before identities are compared, so a damaged one is reported as an
  // invalid id and not as a mismatch.
  EXPECT_EQ(r.error().to_string(), "invalid id: not-a-uuid");

  auto missing = Store::open_existing(f.dir / "nope.sqlite");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::Database);
  // SQLite creates a missing file by default; open_existing must fail without leaving an empty
  // database behind.
  EXPECT_FALSE(fs::exists(f.dir / "nope.sqlite"));

  // Open may create the file but not its parent directory.
  auto no_dir = Store::open(f.dir / "absent" / "x.sqlite", f.id);
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error().kind(), ErrorKind::Database);
}

TEST(Open, OpenExistingReadsTheRecordedIdentity) {
  Fixture f;
  auto again = Store::open_existing(f.path);
  ASSERT_TRUE(again.ok()) << again.error().to_string();
  EXPECT_EQ(again->identity(), f.id);
}

TEST(Open, StatisticsSurviveDestroyAndComeBack) {
  testing::TempDir dir;
  StoreIdentity id = identity();
  fs::path path = dir / store::file_name(id);
  {
    Store s = Store::open(path, id).value();
    // Times are milliseconds and a day is 86,400,000 of them: the first count falls 5 ms into day
    // 3, the second on the first millisecond of day 4.
    ASSERT_TRUE(s.commit(WriteSet{{Write::AddCounts{86'400'000 * 3 + 5, Counts{10, 0, 1, 0, 0}},
                                        Write::AddCounts{86'400'000 * 4, Counts{0, 20, 0, 1, 1}}},
                                       0})
                    .ok());
    must(s.full_sync(1'000'000));
  }
  must(Store::destroy(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(fs::path(path.string() + "-wal")));
  fs::path archive = dir / (id.key() + ".stats.json");
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(dir / (id.key() + ".stats.tmp")));
  std::string text = drive::testing::read_file(archive);
  // Days are written as [day, counts] pairs in ascending order, so day 3 with its 10 uploaded
  // bytes comes first.
  EXPECT_NE(text.find("\"days\":[[3,{\"uploadBytes\":10,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"last_full_sync\":1000000}"), std::string::npos) << text;

  // The time given selects "today": day 4 alone gives {0, 20, 0, 1, 1}, while the total adds day 3
  // and gives {10, 20, 1, 1, 1}. Reading must not consume the archive, as the open below still
  // needs it.
  auto archived = Store::archived_stats(path, id, 86'400'000 * 4);
  ASSERT_TRUE(archived.ok()) << archived.error().to_string();
  EXPECT_EQ(archived->total, (Counts{10, 20, 1, 1, 1}));
  EXPECT_EQ(archived->today, (Counts{0, 20, 0, 1, 1}));
  EXPECT_EQ(archived->last_full_sync, 1'000'000);

  {
    Store s = Store::open(path, id).value();
    auto st = s.stats(86'400'000 * 4);
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(st->total, (Counts{10, 20, 1, 1, 1}));
    EXPECT_EQ(st->last_full_sync, 1'000'000);
    // The archive goes once its contents are in the database.
    EXPECT_FALSE(fs::exists(archive));
  }
  Raw raw(path);
  // The two days return as separate rows, not as one lump, so later per-day figures stay right.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sync_stats"), 2);
}

TEST(Open, ArchiveMergeKeepsStoreDaysAndLaterFullSync) {
  Fixture f;
  ASSERT_TRUE(f.store.commit(WriteSet{{Write::AddCounts{0, Counts{7, 0, 0, 0, 0}}}, 0}).ok());
  must(f.store.full_sync(5'000'000));
  StatsHistory h{f.id, {{0, Counts{1, 1, 1, 1, 1}}, {1, Counts{2, 0, 0, 0, 0}}}, 9'000'000};
  { std::ofstream(f.dir / "store.stats.json") << json::write(h).value(); }
  {
    auto again = Store::open(f.path, f.id);
    ASSERT_TRUE(again.ok()) << again.error().to_string();
    auto st = must(again->stats(86'400'000));
    // Day 0 exists on both sides and the store's row wins whole: 7 from the store plus 2 from the
    // archive's day 1 gives 9. Adding the archive's day 0 would give 10 and leave ones in the
    // other fields.
    EXPECT_EQ(st.total, (Counts{9, 0, 0, 0, 0}));
    EXPECT_EQ(st.last_full_sync, 9'000'000);
  }
  // An earlier archived time does not win.
  StatsHistory older{f.id, {}, 1};
  { std::ofstream(f.dir / "store.stats.json") << json::write(older).value(); }
  auto again = Store::open(f.path, f.id);
  ASSERT_TRUE(again.ok());
  // The later of the two times is kept, 9,000,000 against the archived 1, so merging an old
  // archive cannot move the last full sync back.
  EXPECT_EQ(must(again->stats(0)).last_full_sync, 9'000'000);
}

TEST(Open, ArchiveOfAnotherIdentityOrDamagedBlocksTheOpen) {
  Fixture f;
  StatsHistory foreign{identity("https://elsewhere.test"), {}, std::nullopt};
  { std::ofstream(f.dir / "store.stats.json") << json::write(foreign).value(); }
  // The database itself matches f.id; the foreign archive beside it is enough to fail the open,
  // and it stays in place.
  auto r = Store::open(f.path, f.id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "invalid value: statistics identity mismatch");
  EXPECT_TRUE(fs::exists(f.dir / "store.stats.json"));
  auto a = Store::archived_stats(f.path, f.id, 0);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().to_string(), "invalid value: statistics identity mismatch");

  { std::ofstream(f.dir / "store.stats.json") << "{\"identity\":"; }
  // Truncated JSON fails the open instead of being skipped, so lost history does not go unnoticed.
  auto damaged = Store::open(f.path, f.id);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error().kind(), ErrorKind::Serialization);
}

TEST(Open, DestroyEdgeCases) {
  testing::TempDir dir;
  fs::path path = dir / "gone.sqlite";
  // Leftover companions of a missing store are still removed; no archive.
  { std::ofstream(path.string() + "-wal") << "x"; }
  { std::ofstream(path.string() + "-shm") << "x"; }
  must(Store::destroy(path));
  EXPECT_FALSE(fs::exists(path.string() + "-wal"));
  EXPECT_FALSE(fs::exists(path.string() + "-shm"));
  EXPECT_FALSE(fs::exists(dir / "gone.stats.json"));

  // A file never opened as a store is refused and left in place.
  fs::path foreign = dir / "foreign.sqlite";
  { Raw(foreign).exec("CREATE TABLE t (x)"); }
  auto r = Store::destroy(foreign);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  EXPECT_TRUE(fs::exists(foreign));

  // With neither database nor archive the answer is empty statistics, not an error.
  EXPECT_EQ(must(Store::archived_stats(dir / "never.sqlite", identity(), 0)), Stats{});
}

TEST(Open, DiscardIfSynced) {
  Fixture f;
  f.step(true, [](Staged& s) {
    s.upsert_node(Tree::Local, file(1));
    s.upsert_node(Tree::Synced, file(1));
    s.enqueue(Op::DeleteLocal{nid(1)}, 0);
  });
  // The queued delete is what holds the store back: once it is gone, the same call succeeds.
  EXPECT_FALSE(must(Store::discard_if_synced(f.path)));
  EXPECT_TRUE(fs::exists(f.path));
  // An empty key set matches no entry, so every pending operation is dropped.
  f.step(false, [](Staged& s) { s.retain_pending({}); });
  EXPECT_TRUE(must(Store::discard_if_synced(f.path)));
  EXPECT_FALSE(fs::exists(f.path));
  // Discarding archives the statistics as destroy does.
  EXPECT_TRUE(fs::exists(f.dir / "store.stats.json"));
}

}  // namespace
}  // namespace drive
