/*
 * Builds real database files, opens them through Store::open, then reads the outcome back through
 * a separate Raw handle on the same path. Tests of a fresh store start from a Fixture and compare
 * tables, columns, indexes and defaults with literal expectations. Upgrade tests stop at an older
 * version with build_at, plant rows or obstacles, open the store, and look at user_version and the
 * surviving data. Since build_at runs the same kMigrations scripts as the product code, a changed
 * script alters the starting point of these tests as well as their result.
 */
#include "schema.h"

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

// Collects column 0 of each row in result order, so a caller that needs a fixed order must put
// ORDER BY in its SQL.
std::vector<std::string> names(storage::Connection& db, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = db.prepare(sql).value();
  while (stmt.step().value()) out.push_back(stmt.text(0).value());
  return out;
}

// "name TYPE notnull pk default" per column, via PRAGMA table_info.
std::vector<std::string> columns(storage::Connection& db, const std::string& table) {
  // A row (state, TEXT, 1, 0, 'pending') becomes "state TEXT NN ='pending'". A TEXT PRIMARY KEY
  // shows PK without NN, because SQLite reports notnull only where NOT NULL is declared.
  std::vector<std::string> out;
  auto stmt = db.prepare("SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?1)").value();
  (void)stmt.bind(1, std::string_view(table));
  while (stmt.step().value()) {
    std::string c = stmt.text(0).value() + " " + stmt.text(1).value();
    if (stmt.integer(2).value() != 0) c += " NN";
    // pk is the column's 1-based place in the primary key and 0 outside it, so the test is for
    // non-zero rather than for 1.
    if (stmt.integer(3).value() != 0) c += " PK";
    // dflt_value is the default's SQL source text, so string defaults keep their quotes; it is
    // NULL when no default is declared.
    if (auto d = stmt.opt_text(4).value()) c += " =" + *d;
    out.push_back(c);
  }
  return out;
}

// Index name -> "unique partial" flags, via PRAGMA index_list (auto indexes excluded).
std::map<std::string, std::string> indexes(storage::Connection& db, const std::string& table) {
  std::map<std::string, std::string> out;
  // Origin 'c' marks indexes made by CREATE INDEX. The one SQLite builds behind a TEXT PRIMARY KEY
  // has origin 'pk' and would otherwise appear in the result.
  auto stmt = db.prepare("SELECT name, \"unique\", partial FROM pragma_index_list(?1) WHERE origin = 'c'").value();
  (void)stmt.bind(1, std::string_view(table));
  while (stmt.step().value())
    out[stmt.text(0).value()] =
        std::string(stmt.integer(1).value() ? "unique" : "plain") + (stmt.integer(2).value() ? " partial" : "");
  return out;
}

TEST(Schema, FreshFileReachesVersionEightWithExactlyTheTables) {
  Fixture f;
  Raw raw(f.path);
  // WAL mode is stored in the file, so this second connection can see it. foreign_keys and the
  // busy time-out belong to one connection and could not be checked this way.
  EXPECT_EQ(raw.integer("PRAGMA user_version"), 8);
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");

  // The three tree tables share one column list because load_tree reads them with the same SELECT,
  // changing only the table name.
  const std::vector<std::string> node_cols = {"id TEXT PK",        "parent_id TEXT",    "name TEXT NN",
                                              "kind TEXT NN",      "content_hash TEXT", "revision_id TEXT",
                                              "version INTEGER NN"};
  // Columns are listed in declaration order and compared in that order. Those added by a later
  // ALTER TABLE therefore stand last, such as folders, keep and replaces in imports.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"remote_nodes", node_cols},
      {"local_nodes", node_cols},
      {"synced_nodes", node_cols},
      {"pending_ops",
       {"id TEXT PK", "dedupe_key TEXT NN", "kind TEXT NN", "node_id TEXT NN", "payload TEXT NN",
        "state TEXT NN ='pending'", "needs_replan INTEGER NN =0", "attempts INTEGER NN =0",
        "next_attempt_at INTEGER NN", "last_error TEXT", "created_at INTEGER NN", "claimed_at INTEGER"}},
      {"sync_state", {"namespace_id TEXT PK", "cursor INTEGER NN"}},
      {"store_identity",
       {"singleton INTEGER PK", "server TEXT NN", "account_id TEXT NN", "namespace_id TEXT NN",
        "generation INTEGER NN =0"}},
      {"local_index",
       {"path TEXT PK", "id TEXT NN", "kind TEXT NN", "size INTEGER NN", "mtime_ns INTEGER NN", "inode INTEGER",
        "content_hash TEXT", "conflict_of TEXT", "conflict_reason TEXT"}},
      {"pins", {"node_id TEXT PK", "kind TEXT NN", "created_at INTEGER NN", "used_at INTEGER NN"}},
      {"imports",
       {"id TEXT PK", "parent_id TEXT NN", "name TEXT NN", "source TEXT NN", "created_at INTEGER NN",
        "folders TEXT NN ='[]'", "keep INTEGER NN =1", "replaces INTEGER NN =0"}},
      {"discards", {"node_id TEXT PK", "created_at INTEGER NN"}},
      {"held_nodes", {"node_id TEXT PK", "created_at INTEGER NN"}},
      {"sync_stats", {"day INTEGER PK", "counts TEXT NN"}},
      {"sync_stats_state", {"singleton INTEGER PK", "last_full_sync INTEGER"}},
      {"drive_folder", {"singleton INTEGER PK", "device INTEGER NN", "inode INTEGER NN"}},
  };
  std::vector<std::string> tables =
      names(raw.db(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  // The map iterates in byte order of its keys, the same order ORDER BY name gives, so the two
  // lists can be compared directly. An extra table fails the test just as a missing one does.
  std::vector<std::string> want;
  for (const auto& [t, cols] : expected) want.push_back(t);
  EXPECT_EQ(tables, want);
  for (const auto& [t, cols] : expected) EXPECT_EQ(columns(raw.db(), t), cols) << t;

  using Idx = std::map<std::string, std::string>;
  EXPECT_EQ(indexes(raw.db(), "pending_ops"),
            (Idx{{"pending_ops_active_node_uq", "unique partial"}, {"pending_ops_pending_key_uq", "unique partial"}}));
  EXPECT_EQ(indexes(raw.db(), "local_index"), (Idx{{"local_index_id_idx", "plain"}}));
  for (const char* t : {"remote_nodes", "pins", "imports", "sync_stats", "store_identity"})
    EXPECT_TRUE(indexes(raw.db(), t).empty()) << t;
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_schema WHERE name = 'pending_ops_active_node_uq'"),
            "CREATE UNIQUE INDEX pending_ops_active_node_uq ON pending_ops (node_id) WHERE state <> 'pending'");

  // Migration itself must seed this single row; last_full_sync stays NULL until a value is
  // recorded.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sync_stats_state WHERE singleton = 1 AND last_full_sync IS NULL"), 1);
  EXPECT_EQ(raw.integer("SELECT generation FROM store_identity"), 0);
}

// The schema a fresh store migrates to, statement by statement as SQLite
// keeps it (tables in name order, each followed by its own indexes). A new
// migration step changes this text on purpose; any other change is a fault.
constexpr std::string_view kGoldenSchema = R"sql(
CREATE TABLE discards (
  node_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE TABLE drive_folder (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL
);
CREATE TABLE held_nodes (
  node_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE TABLE imports (
  id TEXT PRIMARY KEY,
  parent_id TEXT NOT NULL,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  created_at INTEGER NOT NULL
, folders TEXT NOT NULL DEFAULT '[]', keep INTEGER NOT NULL DEFAULT 1, replaces INTEGER NOT NULL DEFAULT 0);
CREATE TABLE local_index (
  path TEXT PRIMARY KEY,
  id TEXT NOT NULL,
  kind TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  inode INTEGER,
  content_hash TEXT,
  conflict_of TEXT,
  conflict_reason TEXT
);
CREATE INDEX local_index_id_idx ON local_index (id);
CREATE TABLE local_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  content_hash TEXT,
  revision_id TEXT,
  version INTEGER NOT NULL
);
CREATE TABLE "pending_ops" (
  id TEXT PRIMARY KEY,
  dedupe_key TEXT NOT NULL,
  kind TEXT NOT NULL,
  node_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'pending' CHECK (state IN ('pending', 'in_flight', 'unresolved')),
  needs_replan INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER NOT NULL,
  last_error TEXT,
  created_at INTEGER NOT NULL,
  claimed_at INTEGER
);
CREATE UNIQUE INDEX pending_ops_active_node_uq ON pending_ops (node_id) WHERE state <> 'pending';
CREATE UNIQUE INDEX pending_ops_pending_key_uq ON pending_ops (dedupe_key) WHERE state = 'pending';
CREATE TABLE "pins" (
  node_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('pinned', 'cached', 'excluded')),
  created_at INTEGER NOT NULL,
  used_at INTEGER NOT NULL
);
CREATE TABLE remote_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  content_hash TEXT,
  revision_id TEXT,
  version INTEGER NOT NULL
);
CREATE TABLE store_identity (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  server TEXT NOT NULL,
  account_id TEXT NOT NULL,
  namespace_id TEXT NOT NULL,
  generation INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sync_state (
  namespace_id TEXT PRIMARY KEY,
  cursor INTEGER NOT NULL
);
CREATE TABLE sync_stats (
  day INTEGER PRIMARY KEY,
  counts TEXT NOT NULL
);
CREATE TABLE sync_stats_state (
  singleton INTEGER PRIMARY KEY CHECK(singleton = 1),
  last_full_sync INTEGER
);
CREATE TABLE synced_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  content_hash TEXT,
  revision_id TEXT,
  version INTEGER NOT NULL
);
)sql";

// Joins the stored CREATE statements. Automatic indexes have a NULL sql and are skipped. The term
// type = 'index' is 0 for a table and 1 for an index, so pending_ops comes first, then its two
// indexes by name.
std::string schema_text(storage::Connection& db) {
  std::string out;
  auto stmt = db.prepare(
                    "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL"
                    " ORDER BY tbl_name, type = 'index', name")
                  .value();
  while (stmt.step().value()) out += stmt.text(0).value() + ";\n";
  return out;
}

TEST(Schema, MigratedSchemaMatchesTheGoldenText) {
  Fixture f;
  Raw raw(f.path);
  // The raw string literal starts with the line break after its opening bracket, so the same break
  // is put before the generated text. Spacing and quotes count too: SQLite keeps the statement as
  // written, and a renamed table gets a quoted name.
  EXPECT_EQ("\n" + schema_text(raw.db()), kGoldenSchema);
}

// Builds a database at `version` by running the first scripts by hand.
void build_at(const std::filesystem::path& path, int version) {
  // build_at(path, 4) runs the scripts at indexes 0 to 3 and then stores 4. The version has to be
  // set here because the scripts run outside migrate, which picks its first step from that number.
  Raw raw(path);
  for (int n = 1; n <= version; ++n) raw.exec(std::string(store::schema::kMigrations[static_cast<std::size_t>(n - 1)]));
  raw.exec("PRAGMA user_version = " + std::to_string(version));
}

// Version 1 rows have no node_id column, so migration must derive it from the payload JSON while
// keeping the other values.
TEST(Schema, VersionOneQueueRowsSurviveMigration) {
  testing::TempDir dir;
  auto path = dir / "old.sqlite";
  build_at(path, 1);
  {
    // Row 'a' holds both node.id "n1" and a top-level id "zz"; the expected n1 shows that the
    // nested id wins. Row 'b' has only the top-level id, and row 'c' only remote.id.
    Raw raw(path);
    // Legacy rows: ids found through each of the three JSON paths, in order.
    raw.exec(
        "INSERT INTO pending_ops (id, dedupe_key, kind, payload, attempts, next_attempt_at, last_error, created_at)"
        " VALUES ('a', 'upload:n1', 'upload', '{\"type\":\"upload\",\"node\":{\"id\":\"n1\"},\"id\":\"zz\"}', 3, 50,"
        " 'boom', 10),"
        " ('b', 'delete_local:n2', 'delete_local', '{\"type\":\"delete_local\",\"id\":\"n2\"}', 0, 60, NULL, 11),"
        " ('c', 'conflict_copy:n3', 'conflict_copy', '{\"type\":\"conflict_copy\",\"remote\":{\"id\":\"n3\"}}', 1, 70,"
        " NULL, 12)");
  }
  // The rows are no valid operations, so open only migrates and binds; the
  // identity check counts them as data of an unidentified store.
  auto opened = Store::open(path, identity());
  // The open fails at the identity check, which comes after migration. The migrated steps are
  // already committed, so the file can still be examined at version 8.
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().to_string(),
            "store belongs to an unidentified store with data, not " + identity().to_string());
  Raw raw(path);
  EXPECT_EQ(raw.integer("PRAGMA user_version"), 8);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pending_ops"), 3);
  EXPECT_EQ(raw.text("SELECT group_concat(node_id, ',') FROM (SELECT node_id FROM pending_ops ORDER BY id)"),
            "n1,n2,n3");
  // Columns that version 1 lacked must come out with the values of an idle, unclaimed operation.
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pending_ops WHERE state = 'pending' AND needs_replan = 0"
                        " AND claimed_at IS NULL"),
            3);
  // Row 'a' has non-default attempts and last_error, so losing either while the table is rebuilt
  // would show here.
  EXPECT_EQ(raw.integer("SELECT attempts FROM pending_ops WHERE id = 'a'"), 3);
  EXPECT_EQ(raw.text("SELECT last_error FROM pending_ops WHERE id = 'a'"), "boom");
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'pending_ops_due_idx'"), 0);
}

// Each case blocks exactly the step after start. The first open must fail without moving the
// version; once the obstacle is gone, the next must run the remaining steps.
TEST(Schema, FailingStepLeavesPreviousVersionAndNextOpenResumes) {
  // Step 2 fails on a legacy row without any id; step 3 on a table in its way.
  struct Case {
    int start;
    std::string sabotage;
    std::string repair;
    // Equal to start in these cases, since the very next step is the one that fails.
    std::int64_t stuck_at;
  };
  // In the first case the payload has no id under any of the JSON paths, so the NOT NULL node_id
  // cannot be filled. The third puts a sync_stats table in the way of step 6.
  const std::vector<Case> cases = {
      {1,
       "INSERT INTO pending_ops (id, dedupe_key, kind, payload, next_attempt_at, created_at)"
       " VALUES ('x', 'k', 'upload', '{\"type\":\"upload\"}', 0, 0)",
       "DELETE FROM pending_ops", 1},
      {2, "CREATE TABLE local_index (x)", "DROP TABLE local_index", 2},
      {5, "CREATE TABLE sync_stats (x)", "DROP TABLE sync_stats", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stuck_at);
    // A new directory for each case keeps one case's half-migrated file from becoming the next
    // one's start.
    testing::TempDir dir;
    auto path = dir / "s.sqlite";
    build_at(path, c.start);
    Raw(path).exec(c.sabotage);
    auto first = Store::open(path, identity());
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind(), ErrorKind::Database);
    {
      // Version and repair share one handle, whose scope ends before the store is opened again.
      Raw raw(path);
      EXPECT_EQ(raw.integer("PRAGMA user_version"), c.stuck_at);
      raw.exec(c.repair);
    }
    // Resumes from stuck_at: the first case still has steps 2 to 8 to run, the last one only 6 to
    // 8.
    auto second = Store::open(path, identity());
    ASSERT_TRUE(second.ok()) << second.error().to_string();
    EXPECT_EQ(Raw(path).integer("PRAGMA user_version"), 8);
  }
}

// Step 5 widens the CHECK on pins.kind, which SQLite can do only by rebuilding the table, so
// existing rows have to be carried over.
TEST(Schema, PinsSurviveStepFiveAndExcludedNeedsIt) {
  testing::TempDir dir;
  auto path = dir / "v4.sqlite";
  build_at(path, 4);
  {
    Raw raw(path);
    raw.exec("INSERT INTO pins VALUES ('" + nid(1).to_string() + "', 'cached', 5, 6)");
    // Fails at version 4, whose CHECK does not list 'excluded'. This proves that the later success
    // comes from the migration.
    EXPECT_FALSE(raw.try_exec("INSERT INTO pins VALUES ('" + nid(2).to_string() + "', 'excluded', 5, 6)").ok());
  }
  auto store = Store::open(path, identity());
  ASSERT_TRUE(store.ok()) << store.error().to_string();
  // load_pins parses ids and kinds strictly, so the planted row needs a real node id, unlike the
  // short names used in the queue tests.
  auto pins = must(store->load_pins());
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins.at(nid(1)), (Pin{nid(1), PinKind::Cached, 5, 6}));
  EXPECT_TRUE(Raw(path).try_exec("INSERT INTO pins VALUES ('" + nid(2).to_string() + "', 'excluded', 5, 6)").ok());
}

// Two openers of one store at once: the second waits for the first's step
// and finds it done, instead of running it again.
TEST(Schema, AStepAnotherConnectionIsRunningIsNotRunAgain) {
  // Starting at version 4 leaves four steps for both connections to compete for.
  testing::TempDir dir;
  auto path = dir / "s.sqlite";
  build_at(path, 4);
  Raw other(path);
  // In WAL mode the opener can read user_version while this connection holds the write lock.
  // Setting it beforehand also spares the opener a switch of journal mode, which would need the
  // file to itself.
  other.exec("PRAGMA journal_mode = WAL");
  // IMMEDIATE takes the write lock now rather than at the first write, so the lock is held before
  // the other thread starts.
  other.exec("BEGIN IMMEDIATE");
  auto opened = std::async(std::launch::async, [&] { return Store::open(path, identity()); });
  // The opener reads version 4 while this connection holds the write lock;
  // were it late, it would read 8 and the case would pass without its race.
  (void)opened.wait_for(std::chrono::milliseconds(300));
  // Steps 5 to 8 (indexes 4 to 7) and the new version are committed together, so the opener sees
  // either version 4 or 8. The 300 ms pause is well below its 5 s busy time-out.
  for (std::size_t n = 5; n <= 8; ++n) other.exec(std::string(store::schema::kMigrations[n - 1]));
  other.exec("PRAGMA user_version = 8");
  other.exec("COMMIT");
  // Running step 6 again would fail because sync_stats already exists, so a successful open shows
  // that the opener looked at the version again after getting the lock.
  auto store = opened.get();
  ASSERT_TRUE(store.ok()) << store.error().to_string();
  EXPECT_EQ(Raw(path).integer("PRAGMA user_version"), 8);
}

TEST(Schema, NewerVersionIsLeftAlone) {
  Fixture f;
  // Only the number changes; the tables remain those of version 8, so the store can still be
  // opened and the stored 9 must not be lowered.
  Raw(f.path).exec("PRAGMA user_version = 9");
  auto again = Store::open(f.path, f.id);
  ASSERT_TRUE(again.ok()) << again.error().to_string();
  EXPECT_EQ(Raw(f.path).integer("PRAGMA user_version"), 9);
}

TEST(Schema, PartialUniqueIndexesAndImportDefaults) {
  Fixture f;
  Raw raw(f.path);
  // Builds an INSERT from id, dedupe key, node and state; attempts and needs_replan are left to
  // their defaults.
  auto row = [](const char* id, const char* key, const char* node, const char* state) {
    return std::string(
               "INSERT INTO pending_ops (id, dedupe_key, kind, node_id, payload, state, next_attempt_at,"
               " created_at) VALUES ('") +
           id + "', '" + key + "', 'upload', '" + node + "', '{}', '" + state + "', 0, 0)";
  };
  // Row 1 occupies pending key "k". Row 2 repeats that key for another node and is refused by
  // pending_ops_pending_key_uq.
  raw.exec(row("1", "k", "n", "pending"));
  EXPECT_FALSE(raw.try_exec(row("2", "k", "m", "pending")).ok());
  // Row 3 repeats key "k" too, but the key index covers only pending rows.
  raw.exec(row("3", "k", "n", "in_flight"));  // pending never clashes with its node
  // 'in_flight' and 'unresolved' both satisfy state <> 'pending', so row 4 clashes with row 3 over
  // node "n" although their keys differ.
  EXPECT_FALSE(raw.try_exec(row("4", "j", "n", "unresolved")).ok());
  // Row 4 was refused, so no pending row holds key "j", and a pending row is outside the node
  // index.
  raw.exec(row("5", "j", "n", "pending"));

  // Leaves out the three later columns, as an INSERT written for the older table would.
  raw.exec("INSERT INTO imports (id, parent_id, name, source, created_at) VALUES ('i', 'p', 'n', 's', 1)");
  EXPECT_EQ(raw.text("SELECT folders || '/' || keep || '/' || replaces FROM imports"), "[]/1/0");
}

}  // namespace
}  // namespace drive
