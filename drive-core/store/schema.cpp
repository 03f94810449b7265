// State database of one drive. One SQLite file per drive (server, account,
// namespace); every id is hyphenated lowercase UUID text, node kinds "file" or
// "folder", hashes 64 lowercase hex digits, flags 0/1, *_at columns
// milliseconds since the epoch, mtime_ns nanoseconds.
//
//   remote_nodes, local_nodes, synced_nodes
//       The drive's three trees: the service's as last pulled, the disk's as
//       last scanned, and what both sides last agreed on. The planner diffs
//       them; one row per node.
//   pending_ops
//       The operation queue between planning and execution. payload is the
//       planned operation's JSON; dedupe_key/kind/node_id are derived from it
//       on write. Two partial unique indexes keep at most one pending entry
//       per dedupe key and at most one non-pending (in flight or unresolved)
//       entry per node, so two operations on one node never run together.
//   sync_state
//       The change-feed cursor per namespace.
//   store_identity
//       The single row naming the drive the file belongs to, plus the
//       generation counter that every engine commit moves by one
//       (optimistic concurrency between connections).
//   local_index
//       What the engine last recorded about each local path (size, mtime,
//       inode, hash, conflict origin), so scans can skip unchanged files.
//   pins
//       Per-node marks: pinned (keep offline), cached, excluded (left out of
//       sync by the user).
//   imports, discards, held_nodes
//       User intents for the runner: content to bring in, nodes to discard,
//       nodes whose operations are held back.
//   sync_stats, sync_stats_state
//       Transfer counters per UTC day (Counts JSON) and the last full sync.
//   drive_folder
//       At most one row: the identity of the drive folder the runner last
//       accepted, as stat gives it (st_dev as device, st_ino as inode, each
//       unsigned 64-bit value stored in INTEGER's signed 64 bits). No row
//       until the first accepted scan. A scan that finds another identity
//       (its disk unmounted) is held instead of reading as every item
//       deleted; the row outlives the runner, so a restart holds it too.
//
// Every table's current columns, constraints and indexes, as a fresh store
// migrates to them, are the golden text in schema_test.cpp
// (MigratedSchemaMatchesTheGoldenText); a new step updates it there.
//
// The scripts below are the only way the schema changes. Stores written by
// older builds upgrade through exactly these steps, so they are never edited:
// a change is a new step. Step n runs on a database at user_version n-1 in
// its own transaction, which also sets user_version to n.
#include "schema.h"

#include <string>

namespace drive::store::schema {

namespace {

constexpr std::string_view kStep1 = R"sql(
CREATE TABLE remote_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  content_hash TEXT,
  revision_id TEXT,
  version INTEGER NOT NULL
);
CREATE TABLE local_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  content_hash TEXT,
  revision_id TEXT,
  version INTEGER NOT NULL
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
CREATE TABLE pending_ops (
  id TEXT PRIMARY KEY,
  dedupe_key TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER NOT NULL,
  last_error TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX pending_ops_due_idx ON pending_ops (next_attempt_at);
CREATE TABLE sync_state (
  namespace_id TEXT PRIMARY KEY,
  cursor INTEGER NOT NULL
);
)sql";

constexpr std::string_view kStep2 = R"sql(
CREATE TABLE store_identity (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  server TEXT NOT NULL,
  account_id TEXT NOT NULL,
  namespace_id TEXT NOT NULL,
  generation INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE pending_ops_next (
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
INSERT INTO pending_ops_next
  (id, dedupe_key, kind, node_id, payload, attempts, next_attempt_at, last_error, created_at)
SELECT id, dedupe_key, kind,
  COALESCE(json_extract(payload, '$.node.id'), json_extract(payload, '$.id'), json_extract(payload, '$.remote.id')),
  payload, attempts, next_attempt_at, last_error, created_at
FROM pending_ops;
DROP TABLE pending_ops;
ALTER TABLE pending_ops_next RENAME TO pending_ops;
CREATE UNIQUE INDEX pending_ops_pending_key_uq ON pending_ops (dedupe_key) WHERE state = 'pending';
CREATE UNIQUE INDEX pending_ops_active_node_uq ON pending_ops (node_id) WHERE state <> 'pending';
)sql";

constexpr std::string_view kStep3 = R"sql(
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
)sql";

constexpr std::string_view kStep4 = R"sql(
CREATE TABLE pins (
  node_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('pinned', 'cached')),
  created_at INTEGER NOT NULL,
  used_at INTEGER NOT NULL
);
CREATE TABLE imports (
  id TEXT PRIMARY KEY,
  parent_id TEXT NOT NULL,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE discards (
  node_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
CREATE TABLE held_nodes (
  node_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
)sql";

constexpr std::string_view kStep5 = R"sql(
CREATE TABLE pins_next (
  node_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('pinned', 'cached', 'excluded')),
  created_at INTEGER NOT NULL,
  used_at INTEGER NOT NULL
);
INSERT INTO pins_next (node_id, kind, created_at, used_at)
SELECT node_id, kind, created_at, used_at FROM pins;
DROP TABLE pins;
ALTER TABLE pins_next RENAME TO pins;
)sql";

constexpr std::string_view kStep6 = R"sql(
CREATE TABLE sync_stats (
  day INTEGER PRIMARY KEY,
  counts TEXT NOT NULL
);
CREATE TABLE sync_stats_state (
  singleton INTEGER PRIMARY KEY CHECK(singleton = 1),
  last_full_sync INTEGER
);
INSERT INTO sync_stats_state VALUES (1, NULL);
)sql";

constexpr std::string_view kStep7 = R"sql(
ALTER TABLE imports ADD COLUMN folders TEXT NOT NULL DEFAULT '[]';
ALTER TABLE imports ADD COLUMN keep INTEGER NOT NULL DEFAULT 1;
ALTER TABLE imports ADD COLUMN replaces INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr std::string_view kStep8 = R"sql(
CREATE TABLE drive_folder (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL
);
)sql";

}  // namespace

const std::array<std::string_view, 8> kMigrations = {kStep1, kStep2, kStep3, kStep4,
                                                     kStep5, kStep6, kStep7, kStep8};

Status apply_settings(storage::Connection& db) {
  // journal_mode answers with a row; exec drops it.
  DRIVE_TRY(db.exec("PRAGMA journal_mode = WAL"));
  DRIVE_TRY(db.exec("PRAGMA synchronous = NORMAL"));
  DRIVE_TRY(db.exec("PRAGMA foreign_keys = ON"));
  return db.set_busy_timeout(5000);
}

Result<std::int64_t> user_version(storage::Connection& db) {
  DRIVE_ASSIGN(auto stmt, db.prepare("PRAGMA user_version"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return Error::database("user_version returned no row");
  return stmt.integer(0);
}

Status migrate(storage::Connection& db) {
  DRIVE_ASSIGN(std::int64_t version, user_version(db));
  if (version < 0 || version >= kVersion) return {};
  // Another connection may be migrating the same file (a second opener of a
  // new drive's store): each step reads the version again under the write
  // lock and runs only while it is still due.
  for (;;) {
    DRIVE_ASSIGN(auto tx, storage::Transaction::begin_immediate(db));
    DRIVE_ASSIGN(version, user_version(db));
    if (version < 0 || version >= kVersion) return tx.commit();
    DRIVE_TRY(db.exec(kMigrations[static_cast<std::size_t>(version)]));
    // A pragma takes no parameters; the version is our own counter.
    DRIVE_TRY(db.exec("PRAGMA user_version = " + std::to_string(version + 1)));
    DRIVE_TRY(tx.commit());
  }
}

}  // namespace drive::store::schema
