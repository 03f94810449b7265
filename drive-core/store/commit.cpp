// The optimistic commit of a WriteSet: one transaction whose first statement
// moves the generation counter forward, but only from the value the
// snapshot saw. If another commit came first nothing of the set is applied
// (Error::StoreChanged). Every write is one bound statement (two for
// AddCounts), applied in staging order; the first failure rolls back all.
// Statements are prepared once per connection and reused.
#include <string>
#include <type_traits>

#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

namespace {

using storage::Connection;
using storage::Statement;

// The table name goes into the text because SQLite cannot bind one, so each tree gets a statement
// of its own.
std::string upsert_node_sql(Tree tree) {
  std::string t(table_of(tree));
  std::string sql = "INSERT INTO " + t +
                    " (id, parent_id, name, kind, content_hash, revision_id, version)\n"
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
                    "ON CONFLICT (id) DO UPDATE SET\n"
                    "parent_id = excluded.parent_id,\n"
                    "name = excluded.name,\n"
                    "kind = excluded.kind,\n"
                    "content_hash = excluded.content_hash,\n"
                    "revision_id = excluded.revision_id,\n"
                    "version = excluded.version";
  // A remote row takes the new values only at an equal or higher version: with 5 stored, an
  // incoming 4 changes nothing and reports no error, while another 5 replaces it. The other trees
  // replace without a look at the version.
  if (tree == Tree::Remote) sql += " WHERE excluded.version >= remote_nodes.version";
  return sql;
}

// Absent stays absent here instead of turning into an empty string; comparisons such as IS NOT in
// has_unsynced_changes tell the two apart.
std::optional<std::string> text_of(const std::optional<NodeId>& id) {
  return id ? std::optional<std::string>(id->to_string()) : std::nullopt;
}
std::optional<std::string> text_of(const std::optional<RevisionId>& id) {
  return id ? std::optional<std::string>(id->to_string()) : std::nullopt;
}
std::optional<std::string> text_of(const std::optional<ContentHash>& h) {
  return h ? std::optional<std::string>(h->to_hex()) : std::nullopt;
}

// Visitor with one overload per kind of write, so a new alternative in Write fails to compile at
// std::visit until it gets one. It opens no transaction itself: commit() has already begun one,
// and an error returned here makes commit() leave before its tx.commit().
class Applier {
 public:
  Applier(Connection& db, const std::string& namespace_text) : db_(db), ns_(namespace_text) {}

  // The counts of a day are one JSON text, so adding to them takes a read, a sum and a write.
  // Reading inside the commit's transaction lets a second AddCounts for the same day see the
  // first: 1 and then 2 upload bytes end as 3.
  Status operator()(const Write::AddCounts& w) {
    const std::int64_t day = stats::day_of(w.at);
    Counts sum;
    {
      DRIVE_ASSIGN(Statement* s, db_.cached("SELECT counts FROM sync_stats WHERE day = ?1"));
      DRIVE_TRY(s->bind(1, day));
      DRIVE_ASSIGN(bool row, s->step());
      if (row) {
        DRIVE_ASSIGN(auto text, s->text(0));
        // Text that does not parse fails the whole commit; it is not replaced by fresh counts.
        DRIVE_ASSIGN(sum, json::read<Counts>(text));
      }
      // Ends the read before the same table is written. The cached statement outlives this block,
      // so leaving the scope would not end it.
      s->reset();
    }
    sum += w.counts;
    DRIVE_ASSIGN(auto text, json::write(sum));
    DRIVE_ASSIGN(Statement* s, db_.cached("INSERT INTO sync_stats VALUES (?1, ?2)"
                                           " ON CONFLICT(day) DO UPDATE SET counts = excluded.counts"));
    DRIVE_TRY(s->bind(1, day));
    DRIVE_TRY(s->bind(2, std::string_view(text)));
    return s->run();
  }

  Status operator()(const Write::UpsertNode& w) {
    const NodeState& n = w.node;
    DRIVE_ASSIGN(Statement* s, db_.cached(upsert_node_sql(w.tree)));
    DRIVE_TRY(s->bind(1, std::string_view(n.id.to_string())));
    DRIVE_TRY(s->bind(2, text_of(n.parent_id)));
    DRIVE_TRY(s->bind(3, std::string_view(n.name)));
    DRIVE_TRY(s->bind(4, to_string(n.kind)));
    DRIVE_TRY(s->bind(5, text_of(n.content_hash)));
    DRIVE_TRY(s->bind(6, text_of(n.revision_id)));
    DRIVE_TRY(s->bind(7, n.version));
    return s->run();
  }

  Status operator()(const Write::DeleteNode& w) {
    DRIVE_ASSIGN(Statement* s, db_.cached("DELETE FROM " + std::string(table_of(w.tree)) + " WHERE id = ?1"));
    DRIVE_TRY(s->bind(1, std::string_view(w.id.to_string())));
    return s->run();
  }

  // Leaves a row that has moved past the given version: with limit 7, a row at 8 stays and one at
  // 7 goes. A missing or kept row is no error.
  Status operator()(const Write::DeleteNodeIfNotNewer& w) {
    DRIVE_ASSIGN(Statement* s,
                 db_.cached("DELETE FROM " + std::string(table_of(w.tree)) + " WHERE id = ?1 AND version <= ?2"));
    DRIVE_TRY(s->bind(1, std::string_view(w.id.to_string())));
    DRIVE_TRY(s->bind(2, w.version));
    return s->run();
  }

  Status operator()(const Write::ClearTree& w) {
    DRIVE_ASSIGN(Statement* s, db_.cached("DELETE FROM " + std::string(table_of(w.tree))));
    return s->run();
  }

  Status operator()(const Write::SetCursor& w) {
    DRIVE_ASSIGN(Statement* s, db_.cached("INSERT INTO sync_state (namespace_id, cursor) VALUES (?1, ?2)\n"
                                           "ON CONFLICT (namespace_id) DO UPDATE SET cursor = excluded.cursor"));
    DRIVE_TRY(s->bind(1, std::string_view(ns_)));
    DRIVE_TRY(s->bind(2, w.cursor));
    return s->run();
  }

  // A conflict on id updates the payload and the progress columns but leaves dedupe_key, kind,
  // node_id and created_at as first inserted. Another id with a dedupe_key already present is not
  // covered by the conflict clause and fails the commit with a Database error.
  Status operator()(const Write::PutOp& w) {
    const PendingOp& op = w.op;
    DRIVE_ASSIGN(auto payload, op::write(op.payload));
    DRIVE_ASSIGN(Statement* s,
                 db_.cached("INSERT INTO pending_ops\n"
                            "(id, dedupe_key, kind, node_id, payload, state, attempts, next_attempt_at, last_error,\n"
                            "created_at, claimed_at, needs_replan)\n"
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)\n"
                            "ON CONFLICT (id) DO UPDATE SET\n"
                            "payload = excluded.payload,\n"
                            "state = excluded.state,\n"
                            "attempts = excluded.attempts,\n"
                            "next_attempt_at = excluded.next_attempt_at,\n"
                            "last_error = excluded.last_error,\n"
                            "claimed_at = excluded.claimed_at,\n"
                            "needs_replan = excluded.needs_replan"));
    DRIVE_TRY(s->bind(1, std::string_view(op.id.to_string())));
    DRIVE_TRY(s->bind(2, std::string_view(op.payload.dedupe_key())));
    DRIVE_TRY(s->bind(3, op.payload.kind_name()));
    DRIVE_TRY(s->bind(4, std::string_view(op.payload.node_id().to_string())));
    DRIVE_TRY(s->bind(5, std::string_view(payload)));
    DRIVE_TRY(s->bind(6, to_string(op.state)));
    DRIVE_TRY(s->bind(7, std::int64_t{op.attempts}));
    DRIVE_TRY(s->bind(8, op.next_attempt_at));
    DRIVE_TRY(s->bind(9, op.last_error));
    DRIVE_TRY(s->bind(10, op.created_at));
    DRIVE_TRY(s->bind(11, op.claimed_at));
    DRIVE_TRY(s->bind(12, op.needs_replan));
    return s->run();
  }

  Status operator()(const Write::DeleteOp& w) {
    return by_id("DELETE FROM pending_ops WHERE id = ?1", w.id.to_string());
  }

  // The path is the key, so a different id at the same path takes over the row. Every other column
  // is overwritten, absent values included: an entry without inode or conflict_of clears what was
  // stored.
  Status operator()(const Write::PutEntry& w) {
    const IndexEntry& e = w.entry;
    DRIVE_ASSIGN(Statement* s,
                 db_.cached("INSERT INTO local_index (path, id, kind, size, mtime_ns, inode, content_hash, conflict_of,"
                            " conflict_reason)\n"
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
                            "ON CONFLICT (path) DO UPDATE SET\n"
                            "id = excluded.id,\n"
                            "kind = excluded.kind,\n"
                            "size = excluded.size,\n"
                            "mtime_ns = excluded.mtime_ns,\n"
                            "inode = excluded.inode,\n"
                            "content_hash = excluded.content_hash,\n"
                            "conflict_of = excluded.conflict_of,\n"
                            "conflict_reason = excluded.conflict_reason"));
    DRIVE_TRY(s->bind(1, std::string_view(e.path)));
    DRIVE_TRY(s->bind(2, std::string_view(e.id.to_string())));
    DRIVE_TRY(s->bind(3, to_string(e.kind)));
    DRIVE_TRY(s->bind(4, e.size));
    DRIVE_TRY(s->bind(5, e.mtime_ns));
    DRIVE_TRY(s->bind(6, e.inode));
    DRIVE_TRY(s->bind(7, text_of(e.content_hash)));
    DRIVE_TRY(s->bind(8, text_of(e.conflict_of)));
    DRIVE_TRY(s->bind(9, e.conflict_reason));
    return s->run();
  }

  Status operator()(const Write::DeleteEntry& w) { return by_id("DELETE FROM local_index WHERE path = ?1", w.path); }

  // On an existing pin only used_at moves, and only forward: with 20 stored, 15 leaves it at 20
  // and 30 makes it 30. Leaving kind alone is what lets an exclusion set by another connection
  // survive a Cached pin staged from an older snapshot.
  Status operator()(const Write::PutPin& w) {
    const Pin& p = w.pin;
    DRIVE_ASSIGN(Statement* s,
                 db_.cached("INSERT INTO pins (node_id, kind, created_at, used_at) VALUES (?1, ?2, ?3, ?4)\n"
                            "ON CONFLICT (node_id) DO UPDATE SET used_at = MAX(pins.used_at, excluded.used_at)"));
    DRIVE_TRY(s->bind(1, std::string_view(p.node_id.to_string())));
    DRIVE_TRY(s->bind(2, to_string(p.kind)));
    DRIVE_TRY(s->bind(3, p.created_at));
    DRIVE_TRY(s->bind(4, p.used_at));
    return s->run();
  }

  // Only while the pin still has the kind the step saw: an exclusion written
  // meanwhile by another connection must survive.
  Status operator()(const Write::DropPin& w) {
    DRIVE_ASSIGN(Statement* s, db_.cached("DELETE FROM pins WHERE node_id = ?1 AND kind = ?2"));
    DRIVE_TRY(s->bind(1, std::string_view(w.node_id.to_string())));
    DRIVE_TRY(s->bind(2, to_string(w.kind)));
    return s->run();
  }

  Status operator()(const Write::DeleteImport& w) {
    return by_id("DELETE FROM imports WHERE id = ?1", w.id.to_string());
  }
  Status operator()(const Write::DeleteDiscard& w) {
    return by_id("DELETE FROM discards WHERE node_id = ?1", w.node_id.to_string());
  }
  Status operator()(const Write::DeleteHeld& w) {
    return by_id("DELETE FROM held_nodes WHERE node_id = ?1", w.node_id.to_string());
  }

 private:
  // For deletes keyed by one text value at ?1. A key without a row deletes nothing and still
  // succeeds.
  Status by_id(const char* sql, const std::string& key) {
    DRIVE_ASSIGN(Statement* s, db_.cached(sql));
    DRIVE_TRY(s->bind(1, std::string_view(key)));
    return s->run();
  }

  // Both members are references, so the connection and the namespace text must outlive the
  // Applier; commit() keeps it on its stack for one call.
  Connection& db_;
  const std::string& ns_;
};

}  // namespace

// An empty set still moves the generation by one and so makes older snapshots stale.
Status Store::commit(WriteSet set) {
  WriteSet writes = std::move(set);  // consumed whatever happens
  auto& db = impl_->db;
  DRIVE_ASSIGN(auto tx, storage::Transaction::begin(db));
  {
    // Check and increment in one statement: with 4 stored, a set read at 4 makes it 5, while a set
    // read at 3 matches no row. Once it has matched, this connection holds SQLite's write lock
    // until the transaction ends, so no other commit can come between the check and the writes.
    DRIVE_ASSIGN(Statement* s, db.cached("UPDATE store_identity SET generation = generation + 1"
                                          " WHERE singleton = 1 AND generation = ?1"));
    DRIVE_TRY(s->bind(1, writes.generation));
    DRIVE_TRY(s->run());
    // Reads the count of the UPDATE just run, so no other statement may be put in between.
    // Returning here drops the transaction uncommitted.
    if (db.changes() == 0) return Error::store_changed();
  }
  Applier apply(db, impl_->namespace_text);
  // Order matters where writes touch the same rows, such as a ClearTree followed by upserts into
  // that tree.
  for (const Write& w : writes.writes) DRIVE_TRY(std::visit(apply, w.value));
  return tx.commit();
}

}  // namespace drive
