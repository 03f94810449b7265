// Loading a Snapshot: every query of one load runs in one read transaction,
// so it sees one state of the file even while another connection commits.
// Rows are converted strictly; the first bad value fails the whole load.
#include <algorithm>
#include <string>
#include <utility>

#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

namespace {

// Takes a view so that both the row views of load_tree and the owned strings of load_index can be
// passed.
Result<NodeKind> kind_of(std::string_view text) { return parse_node_kind(text); }

// NULL is a valid absence and gives a successful, empty optional; text that is present but does
// not parse is an error. An empty string is not NULL and goes through from_str.
template <class Id, class Text>
Result<std::optional<Id>> opt_id(const std::optional<Text>& text) {
  if (!text) return std::optional<Id>{};
  DRIVE_ASSIGN(auto id, Id::from_str(*text));
  return std::optional<Id>(id);
}

// Follows the same rule as opt_id: only NULL means no hash, and malformed hex fails the load.
template <class Text>
Result<std::optional<ContentHash>> opt_hash(const std::optional<Text>& text) {
  if (!text) return std::optional<ContentHash>{};
  DRIVE_ASSIGN(auto h, ContentHash::from_hex(*text));
  return std::optional<ContentHash>(h);
}

// A tree row, read before conversion. Its texts point into the current row
// (no copies for the columns that are parsed anyway).
struct RawNode {
  // These views last only until the statement is stepped or reset, so into_node has to run before
  // the next row is fetched.
  std::string_view id;
  std::optional<std::string_view> parent_id;
  std::string_view name;
  std::string_view kind;
  std::optional<std::string_view> content_hash;
  std::optional<std::string_view> revision_id;
  std::int64_t version = 0;

  // Column numbers follow the SELECT list in load_tree; changing the order in one place means
  // changing it in the other.
  static Result<RawNode> from_row(const storage::Statement& s) {
    RawNode r;
    DRIVE_ASSIGN(r.id, s.text_view(0));
    DRIVE_ASSIGN(r.parent_id, s.opt_text_view(1));
    DRIVE_ASSIGN(r.name, s.text_view(2));
    DRIVE_ASSIGN(r.kind, s.text_view(3));
    DRIVE_ASSIGN(r.content_hash, s.opt_text_view(4));
    DRIVE_ASSIGN(r.revision_id, s.opt_text_view(5));
    DRIVE_ASSIGN(r.version, s.integer(6));
    return r;
  }

  // Built in one piece: a default NodeState would draw a fresh id.
  Result<NodeState> into_node() && {
    DRIVE_ASSIGN(auto node_id, NodeId::from_str(id));
    DRIVE_ASSIGN(auto parent, opt_id<NodeId>(parent_id));
    DRIVE_ASSIGN(auto node_kind, kind_of(kind));
    DRIVE_ASSIGN(auto hash, opt_hash(content_hash));
    DRIVE_ASSIGN(auto revision, opt_id<RevisionId>(revision_id));
    // name is the one text copied into a string here, because the node outlives the row; the other
    // texts were parsed into values.
    return NodeState{node_id, parent, std::string(name), node_kind, hash, revision, version};
  }
};

// A queue row, read before conversion.
struct RawPending {
  // Unlike RawNode, this owns its strings, so it stays valid after the statement moves on.
  std::string id;
  std::string payload;
  std::string state;
  std::uint32_t attempts = 0;
  std::int64_t next_attempt_at = 0;
  std::optional<std::string> last_error;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> claimed_at;
  bool needs_replan = false;

  // The column numbers 0 to 8 follow the SELECT list in load_ops.
  static Result<RawPending> from_row(const storage::Statement& s) {
    RawPending r;
    DRIVE_ASSIGN(r.id, s.text(0));
    DRIVE_ASSIGN(r.payload, s.text(1));
    DRIVE_ASSIGN(r.state, s.text(2));
    DRIVE_ASSIGN(auto attempts, s.integer(3));
    // Checked while still 64 bits wide. A stored 4294967296 would turn into 0 in the cast below,
    // and -1 into 4294967295.
    if (attempts < 0 || attempts > static_cast<std::int64_t>(UINT32_MAX))
      return Error::database("column attempts out of range: " + std::to_string(attempts));
    r.attempts = static_cast<std::uint32_t>(attempts);
    DRIVE_ASSIGN(r.next_attempt_at, s.integer(4));
    DRIVE_ASSIGN(r.last_error, s.opt_text(5));
    DRIVE_ASSIGN(r.created_at, s.integer(6));
    DRIVE_ASSIGN(r.claimed_at, s.opt_integer(7));
    DRIVE_ASSIGN(r.needs_replan, s.boolean(8));
    return r;
  }

  // The operation is rebuilt from payload alone; the kind, node_id and dedupe_key columns are not
  // read. Callable only on an rvalue because last_error is moved out.
  Result<PendingOp> into_op() && {
    DRIVE_ASSIGN(auto op_id, OpId::from_str(id));
    DRIVE_ASSIGN(auto op, op::read(payload));
    DRIVE_ASSIGN(auto op_state, parse_op_state(state));
    return PendingOp{op_id,      std::move(op), op_state,    attempts, next_attempt_at, std::move(last_error),
                     created_at, claimed_at,    needs_replan};
  }
};

// A cached statement, reset when the read is done so that it holds no read
// of the file.
class CachedRead {
 public:
  // Borrows the statement, which must outlive this guard; the destructor resets it but does not
  // free it.
  explicit CachedRead(storage::Statement* s) : s_(s) {}
  // A copy would reset the statement when it is destroyed, while the original might still be
  // stepping through it.
  CachedRead(const CachedRead&) = delete;
  CachedRead& operator=(const CachedRead&) = delete;
  // Runs on early error returns too, so a failed row does not leave the cached statement in the
  // middle of its scan.
  ~CachedRead() { s_->reset(); }
  storage::Statement& operator*() const { return *s_; }
  storage::Statement* operator->() const { return s_; }

 private:
  storage::Statement* s_;
};

// Calls `row(stmt)` for every row of `sql`; the statement is prepared once
// per connection.
template <class F>
Status each_row(storage::Connection& db, const std::string& sql, F&& row) {
  // The SQL text selects the cached statement, so a callback must not start another read with the
  // same text: both would step the same statement.
  DRIVE_ASSIGN(storage::Statement* prepared, db.cached(sql));
  CachedRead stmt(prepared);
  // An error from step or from the callback leaves the loop at once, and rows already handled stay
  // with the caller, who has to drop them.
  for (;;) {
    DRIVE_ASSIGN(bool more, stmt->step());
    if (!more) return {};
    DRIVE_TRY(row(*stmt));
  }
}

}  // namespace

// Rows arrive in table order, which is usually id order already: those go
// straight to the end of the map; the others are inserted once the scan is
// done. Either way the map is built without re-sorting what is in order.
Result<NodeMap> Store::load_tree(Tree tree, const NodeMap* like) {
  // With ids arriving as 1, 3, 2, 4, the scan adds 1, 3 and 4 to the map and sets 2 aside until
  // the end. `like` is an optional, already loaded tree whose equal records may be shared.
  NodeMap map;
  std::vector<NodeState> out_of_order;
  const std::string sql =
      "SELECT id, parent_id, name, kind, content_hash, revision_id, version FROM " + std::string(table_of(tree));
  DRIVE_TRY(each_row(impl_->db, sql, [&](const storage::Statement& s) -> Status {
    DRIVE_ASSIGN(auto raw, RawNode::from_row(s));
    DRIVE_ASSIGN(auto node, std::move(raw).into_node());
    // Compares with the largest id so far. The comparison is strict, so a repeated id is also set
    // aside rather than inserted here.
    if (map.empty() || std::prev(map.end())->first < node.id) {
      auto same = like == nullptr ? NodeMap::const_iterator() : like->find(node.id);
      // A matching id is not enough: the whole record must be equal, otherwise the two trees would
      // show the same values where they differ. The null test comes first because `same` is not a
      // usable iterator without `like`.
      if (like != nullptr && same != like->end() && same->second == node) {
        map.insert_shared(same);
      } else {
        map.insert(std::move(node));
      }
    } else {
      // Nodes set aside get their own record even if `like` holds an equal one; this costs memory
      // but does not change the result.
      out_of_order.push_back(std::move(node));
    }
    return {};
  }));
  std::sort(out_of_order.begin(), out_of_order.end(),
            [](const NodeState& a, const NodeState& b) { return a.id < b.id; });
  // An id already in the map is replaced rather than added a second time.
  for (auto& node : out_of_order) map.insert_or_assign(std::move(node));
  return map;
}

// Reads the texts as owned strings, because path and reason are moved into the entry. The query
// has no ORDER BY, as entries are inserted one by one into a container that replaces duplicates.
Result<Index> Store::load_index() {
  Index index;
  DRIVE_TRY(each_row(impl_->db,
                     "SELECT path, id, kind, size, mtime_ns, inode, content_hash, conflict_of, conflict_reason"
                     " FROM local_index",
                     [&](const storage::Statement& s) -> Status {
                       DRIVE_ASSIGN(auto path, s.text(0));
                       DRIVE_ASSIGN(auto id, s.text(1));
                       DRIVE_ASSIGN(auto kind, s.text(2));
                       DRIVE_ASSIGN(auto size, s.integer(3));
                       DRIVE_ASSIGN(auto mtime, s.integer(4));
                       DRIVE_ASSIGN(auto inode, s.opt_integer(5));
                       DRIVE_ASSIGN(auto hash, s.opt_text(6));
                       DRIVE_ASSIGN(auto conflict_of, s.opt_text(7));
                       DRIVE_ASSIGN(auto reason, s.opt_text(8));
                       // Conversion starts once all nine columns are read; the entry is built only
                       // if every one succeeds, so no partial entry enters the index.
                       DRIVE_ASSIGN(auto node_id, NodeId::from_str(id));
                       DRIVE_ASSIGN(auto node_kind, kind_of(kind));
                       DRIVE_ASSIGN(auto content_hash, opt_hash(hash));
                       DRIVE_ASSIGN(auto origin, opt_id<NodeId>(conflict_of));
                       index.insert_or_assign(IndexEntry{std::move(path), node_id, node_kind, size, mtime, inode,
                                                         content_hash, origin, std::move(reason)});
                       return {};
                     }));
  return index;
}

// Operations come back oldest first. Equal created_at values are ordered by id, so repeated loads
// of the same rows give the same sequence.
Result<std::vector<PendingOp>> Store::load_ops() {
  std::vector<PendingOp> ops;
  DRIVE_TRY(each_row(impl_->db,
                     "SELECT id, payload, state, attempts, next_attempt_at, last_error, created_at, claimed_at,"
                     " needs_replan\n    FROM pending_ops ORDER BY created_at, id",
                     [&](const storage::Statement& s) -> Status {
                       DRIVE_ASSIGN(auto raw, RawPending::from_row(s));
                       DRIVE_ASSIGN(auto op, std::move(raw).into_op());
                       ops.push_back(std::move(op));
                       return {};
                     }));
  return ops;
}

// The map key repeats the node_id held inside each Pin, so a lookup by id yields a complete
// record.
Result<Pins> Store::load_pins() {
  Pins pins;
  DRIVE_TRY(each_row(impl_->db, "SELECT node_id, kind, created_at, used_at FROM pins",
                     [&](const storage::Statement& s) -> Status {
                       DRIVE_ASSIGN(auto id, s.text(0));
                       DRIVE_ASSIGN(auto kind, s.text(1));
                       DRIVE_ASSIGN(auto created_at, s.integer(2));
                       DRIVE_ASSIGN(auto used_at, s.integer(3));
                       DRIVE_ASSIGN(auto node_id, NodeId::from_str(id));
                       DRIVE_ASSIGN(auto pin_kind, parse_pin_kind(kind));
                       pins.insert_or_assign(node_id, Pin{node_id, pin_kind, created_at, used_at});
                       return {};
                     }));
  return pins;
}

// Ordered like the queue, by creation time and then id.
Result<std::vector<Import>> Store::load_imports() {
  std::vector<Import> imports;
  DRIVE_TRY(each_row(impl_->db,
                     "SELECT id, parent_id, name, source, created_at, folders, keep, replaces FROM imports"
                     " ORDER BY created_at, id",
                     [&](const storage::Statement& s) -> Status {
                       // Filled field by field and appended only at the end, so an import with a
                       // bad column is never added to the list.
                       Import im;
                       DRIVE_ASSIGN(auto id, s.text(0));
                       DRIVE_ASSIGN(auto parent, s.text(1));
                       DRIVE_ASSIGN(im.name, s.text(2));
                       DRIVE_ASSIGN(im.source, s.text(3));
                       DRIVE_ASSIGN(im.created_at, s.integer(4));
                       DRIVE_ASSIGN(auto folders, s.text(5));
                       DRIVE_ASSIGN(im.keep, s.boolean(6));
                       DRIVE_ASSIGN(im.replaces, s.boolean(7));
                       DRIVE_ASSIGN(im.id, ImportId::from_str(id));
                       DRIVE_ASSIGN(im.parent_id, NodeId::from_str(parent));
                       // folders is stored as a JSON array of strings. Rows that predate the
                       // column carry its default '[]' and give an empty list.
                       DRIVE_ASSIGN(im.folders, json::read<std::vector<std::string>>(folders));
                       imports.push_back(std::move(im));
                       return {};
                     }));
  return imports;
}

Result<std::vector<NodeId>> Store::load_ids(std::string_view table) {
  // A table name cannot be a bound parameter and is joined into the SQL below, so only these two
  // names are accepted. Both tables have the node_id and created_at columns the query needs.
  if (table != "discards" && table != "held_nodes") return Error::invalid_value("no id table " + std::string(table));
  std::vector<NodeId> ids;
  DRIVE_TRY(each_row(impl_->db, "SELECT node_id FROM " + std::string(table) + " ORDER BY created_at, node_id",
                     [&](const storage::Statement& s) -> Status {
                       DRIVE_ASSIGN(auto text, s.text(0));
                       DRIVE_ASSIGN(auto id, NodeId::from_str(text));
                       ids.push_back(id);
                       return {};
                     }));
  return ids;
}

// `full` adds the three trees and the index, `with_queue` the operations. Generation, cursor,
// pins, imports, discards and held nodes are loaded in either case.
Result<Snapshot> Store::snapshot(bool full, bool with_queue) {
  auto& db = impl_->db;
  // Must begin before the first query: outside a transaction each SELECT could see a different
  // commit, for instance a cursor newer than its trees.
  DRIVE_ASSIGN(auto tx, storage::Transaction::begin(db));
  Snapshot snap;
  {
    // The identity row is mandatory, so its absence is an error and not generation 0. The block
    // ends the guard's life, resetting the statement before the next query.
    DRIVE_ASSIGN(storage::Statement* prepared, db.cached("SELECT generation FROM store_identity WHERE singleton = 1"));
    CachedRead stmt(prepared);
    DRIVE_ASSIGN(bool row, stmt->step());
    if (!row) return Error::database("store has no identity row");
    DRIVE_ASSIGN(snap.generation, stmt->integer(0));
  }
  {
    DRIVE_ASSIGN(storage::Statement* prepared, db.cached("SELECT cursor FROM sync_state WHERE namespace_id = ?1"));
    CachedRead stmt(prepared);
    // Bound on every call, before the first step, because the cached statement is shared by
    // successive loads.
    DRIVE_TRY(stmt->bind(1, std::string_view(impl_->namespace_text)));
    DRIVE_ASSIGN(bool row, stmt->step());
    // Having no row for this namespace is allowed; the snapshot then keeps its initial cursor.
    if (row) {
      DRIVE_ASSIGN(snap.cursor, stmt->integer(0));
    }
  }
  if (full) {
    // Trees and index are gathered in locals and handed over together below, so a snapshot taken
    // without `full` leaves both members untouched.
    Trees trees;
    // A drive in sync has synced records equal to its remote ones: those
    // are read into the remote record rather than a copy of it.
    DRIVE_ASSIGN(trees[Tree::Remote], load_tree(Tree::Remote));
    DRIVE_ASSIGN(trees[Tree::Local], load_tree(Tree::Local));
    // Remote has to be loaded first, since its finished map is the one whose records are shared
    // here.
    DRIVE_ASSIGN(trees[Tree::Synced], load_tree(Tree::Synced, &trees[Tree::Remote]));
    DRIVE_ASSIGN(auto index, load_index());
    snap.trees = std::move(trees);
    snap.index = std::move(index);
  }
  // Without the queue, snap.ops stays as constructed, so a caller cannot tell a skipped queue from
  // an empty one by its contents.
  if (with_queue) {
    DRIVE_ASSIGN(snap.ops, load_ops());
  }
  DRIVE_ASSIGN(snap.pins, load_pins());
  DRIVE_ASSIGN(snap.imports, load_imports());
  DRIVE_ASSIGN(snap.discards, load_ids("discards"));
  // The set drops the creation order that load_ids returns and keeps only membership; discards
  // stay an ordered vector.
  DRIVE_ASSIGN(auto held, load_ids("held_nodes"));
  snap.held = std::set<NodeId>(held.begin(), held.end());
  // Nothing was written; the commit ends the shared read view after the last query. If it fails,
  // the error is returned instead of the snapshot.
  DRIVE_TRY(tx.commit());
  return snap;
}

}  // namespace drive
