#include "drive/stream/stream_drive.h"

#include <sqlite3.h>

#include <string>

#include "drive/core/time.h"
#include "drive/core/walk_up.h"

namespace drive {

namespace {

constexpr const char* kCacheSql =
    "SELECT COALESCE(SUM(items.size), 0) FROM materialized JOIN items ON items.id = materialized.node_id\n"
    "  WHERE items.kind = 'file' AND items.removed = 0";
constexpr const char* kCandidatesSql =
    "SELECT items.id, COALESCE(items.size, 0) FROM materialized JOIN items ON items.id = materialized.node_id\n"
    "  WHERE items.kind = 'file' AND items.removed = 0\n"
    "  AND items.id NOT IN (SELECT node_id FROM writes)\n"
    "  ORDER BY materialized.fetched_at, items.id";
constexpr const char* kStampSql =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT items.id FROM items JOIN sub ON items.parent_id = sub.id)\n"
    "  UPDATE items SET change = ?2 WHERE id IN (SELECT id FROM sub) AND removed = 0";

Error db_error(sqlite3* db) { return Error::database(sqlite3_errmsg(db)); }

// One prepared statement, finalized on every path.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() const { return s_; }
  void bind(int i, const std::string& text) { sqlite3_bind_text(s_, i, text.c_str(), -1, SQLITE_TRANSIENT); }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
  int step() { return sqlite3_step(s_); }
  Error error() const { return db_error(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

std::optional<NodeId> id_column(sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  auto parsed = NodeId::from_str(text ? text : "");
  if (!parsed) return std::nullopt;
  return *parsed;
}

Result<std::int64_t> cache_size(sqlite3* db) {
  Stmt s(db, kCacheSql);
  if (!s.ok()) return s.error();
  if (s.step() != SQLITE_ROW) return s.error();
  return static_cast<std::int64_t>(sqlite3_column_int64(s.get(), 0));
}

Status exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return db_error(db);
  return {};
}

}  // namespace

Result<std::int64_t> StreamDrive::cache_bytes() const {
  auto lock = store_->lock();
  return cache_size(lock.connection());
}

Result<std::set<NodeId>> StreamDrive::pinned_set(sqlite3* db) {
  Stmt s(db, "SELECT node_id FROM pins");
  if (!s.ok()) return s.error();
  std::set<NodeId> out;
  // A failing step ends the reading with what was read.
  while (s.step() == SQLITE_ROW) {
    if (auto id = id_column(s.get(), 0)) out.insert(*id);
  }
  return out;
}

Result<bool> StreamDrive::pinned_from(sqlite3* db, const std::set<NodeId>& pinned, const NodeId& node, Memo& memo) {
  std::vector<NodeId> path;
  NodeId current = node;
  bool answer = false;
  for (;;) {
    if (auto it = memo.find(current); it != memo.end()) {
      answer = it->second;
      break;
    }
    path.push_back(current);
    if (pinned.count(current)) {
      answer = true;
      break;
    }
    if (path.size() > kMaxAncestors) break;
    Stmt s(db, "SELECT parent_id FROM items WHERE id = ?1");
    if (!s.ok()) return s.error();
    s.bind(1, current.to_string());
    const int rc = s.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return s.error();
    auto parent = id_column(s.get(), 0);
    if (!parent) break;
    current = *parent;
  }
  for (const auto& id : path) memo[id] = answer;
  return answer;
}

Result<bool> StreamDrive::is_pinned(const NodeId& node) const {
  auto lock = store_->lock();
  DRIVE_ASSIGN(std::set<NodeId> pinned, pinned_set(lock.connection()));
  Memo memo;
  return pinned_from(lock.connection(), pinned, node, memo);
}

Status StreamDrive::pin(const NodeId& node, bool pinned) const {
  auto lock = store_->lock();
  sqlite3* db = lock.connection();
  DRIVE_TRY(exec(db, "BEGIN DEFERRED"));
  auto body = [&]() -> Status {
    const std::string id = node.to_string();
    {
      Stmt s(db, pinned ? "INSERT OR IGNORE INTO pins VALUES (?1, ?2)" : "DELETE FROM pins WHERE node_id = ?1");
      if (!s.ok()) return s.error();
      s.bind(1, id);
      if (pinned) s.bind(2, now_ms());
      if (s.step() != SQLITE_DONE) return s.error();
    }
    DRIVE_ASSIGN(std::int64_t change, stream::bump(db));
    Stmt s(db, kStampSql);
    if (!s.ok()) return s.error();
    s.bind(1, id);
    s.bind(2, change);
    if (s.step() != SQLITE_DONE) return s.error();
    return exec(db, "COMMIT");
  };
  Status st = body();
  if (!st) (void)exec(db, "ROLLBACK");
  return st;
}

Result<std::vector<NodeId>> StreamDrive::evictable(std::int64_t limit) const {
  auto lock = store_->lock();
  sqlite3* db = lock.connection();
  DRIVE_ASSIGN(std::int64_t size, cache_size(db));
  std::vector<NodeId> out;
  if (size <= limit) return out;
  DRIVE_ASSIGN(std::set<NodeId> pinned, pinned_set(db));
  Memo memo;
  std::vector<std::pair<std::string, std::int64_t>> candidates;
  {
    Stmt s(db, kCandidatesSql);
    if (!s.ok()) return s.error();
    for (;;) {
      const int rc = s.step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return s.error();
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
      candidates.emplace_back(text ? text : "", sqlite3_column_int64(s.get(), 1));
    }
  }
  std::int64_t excess = size - limit;
  for (const auto& [text, bytes] : candidates) {
    if (excess <= 0) break;
    auto id = NodeId::from_str(text);
    if (!id) continue;
    DRIVE_ASSIGN(bool is_pinned, pinned_from(db, pinned, *id, memo));
    if (is_pinned) continue;
    out.push_back(*id);
    excess -= bytes;
  }
  return out;
}

}  // namespace drive
