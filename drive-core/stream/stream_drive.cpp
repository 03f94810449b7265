/*
 * Measures the cached files, picks those to evict and keeps the pins that protect them. Public
 * methods take the store's lock and pass its connection to helpers that do not lock. Eviction
 * compares the cache size with the limit, then walks candidates oldest first and checks each one's
 * ancestors for a pin, sharing one memo between the walks. Pinning changes the pin row, raises the
 * change number and stamps the subtree with it in one transaction.
 */
#include "drive/stream/stream_drive.h"

#include <string>
#include <string_view>
#include <utility>

#include "drive/core/time.h"
#include "drive/core/walk_up.h"

namespace drive {

namespace {

constexpr const char* kCacheSql =
    "SELECT COALESCE(SUM(items.size), 0) FROM materialized JOIN items ON items.id = materialized.node_id\n"
    "  WHERE items.kind = 'file' AND items.removed = 0";
// Files with a row in writes are left out here although kCacheSql counts them. The id breaks ties
// between equal fetch times, which keeps the order stable.
constexpr const char* kCandidatesSql =
    "SELECT items.id, COALESCE(items.size, 0) FROM materialized JOIN items ON items.id = materialized.node_id\n"
    "  WHERE items.kind = 'file' AND items.removed = 0\n"
    "  AND items.id NOT IN (SELECT node_id FROM writes)\n"
    "  ORDER BY materialized.fetched_at, items.id";
// UNION drops ids already found, so a loop of parents still ends. Removed items are walked through
// but not stamped.
constexpr const char* kStampSql =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT items.id FROM items JOIN sub ON items.parent_id = sub.id)\n"
    "  UPDATE items SET change = ?2 WHERE id IN (SELECT id FROM sub) AND removed = 0";

// The column as a NodeId; none when it is not text or not an id.
std::optional<NodeId> id_column(const storage::Statement& s, int col) {
  auto text = s.text_view(col);
  if (!text) return std::nullopt;
  auto parsed = NodeId::from_str(std::string(*text));
  if (!parsed) return std::nullopt;
  return *parsed;
}

Result<std::int64_t> cache_size(storage::Connection& db) {
  DRIVE_ASSIGN(storage::Statement s, db.prepare(kCacheSql));
  DRIVE_ASSIGN(bool row, s.step());
  if (!row) return Error::database("the cache size query returned no row");
  return s.integer(0);
}

}  // namespace

Result<std::int64_t> StreamDrive::cache_bytes() const {
  auto lock = store_->lock();
  return cache_size(lock.connection());
}

Result<std::set<NodeId>> StreamDrive::pinned_set(storage::Connection& db) {
  DRIVE_ASSIGN(storage::Statement s, db.prepare("SELECT node_id FROM pins"));
  std::set<NodeId> out;
  for (;;) {
    DRIVE_ASSIGN(bool row, s.step());
    if (!row) break;
    // A pin whose id cannot be parsed is skipped rather than failing the whole read.
    if (auto id = id_column(s, 0)) out.insert(*id);
  }
  return out;
}

// Climbs from node to the first memoized or pinned ancestor and gives every id on the way the same
// answer. A sibling checked later stops at the shared parent after one step. A missing item or an
// unreadable parent id ends the climb as not pinned.
Result<bool> StreamDrive::pinned_from(storage::Connection& db, const std::set<NodeId>& pinned, const NodeId& node,
                                      Memo& memo) {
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
    // Also what ends a parent loop: the memo is filled only after the climb, so it cannot notice
    // an id coming round again.
    if (path.size() > kMaxAncestors) break;
    DRIVE_ASSIGN(storage::Statement* s, db.cached("SELECT parent_id FROM items WHERE id = ?1"));
    DRIVE_TRY(s->bind(1, std::string_view(current.to_string())));
    DRIVE_ASSIGN(bool row, s->step());
    const std::optional<NodeId> parent = row ? id_column(*s, 0) : std::nullopt;
    s->reset();  // a statement left on its row would keep a read open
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

// Pinning twice keeps the first pin time, and unpinning a node without a pin deletes nothing, yet
// both still raise the change number and stamp the subtree. An early return leaves the transaction
// uncommitted.
Status StreamDrive::pin(const NodeId& node, bool pinned) const {
  auto lock = store_->lock();
  storage::Connection& db = lock.connection();
  DRIVE_ASSIGN(auto tx, storage::Transaction::begin(db));
  const std::string id = node.to_string();
  {
    DRIVE_ASSIGN(storage::Statement* s,
                 db.cached(pinned ? "INSERT OR IGNORE INTO pins VALUES (?1, ?2)" : "DELETE FROM pins WHERE node_id = ?1"));
    DRIVE_TRY(s->bind(1, std::string_view(id)));
    // Only the insert has a second parameter.
    if (pinned) DRIVE_TRY(s->bind(2, now_ms()));
    DRIVE_TRY(s->run());
  }
  DRIVE_ASSIGN(std::int64_t change, stream::bump(db));
  DRIVE_ASSIGN(storage::Statement* stamp, db.cached(kStampSql));
  DRIVE_TRY(stamp->bind(1, std::string_view(id)));
  DRIVE_TRY(stamp->bind(2, change));
  DRIVE_TRY(stamp->run());
  return tx.commit();
}

Result<std::vector<NodeId>> StreamDrive::evictable(std::int64_t limit) const {
  auto lock = store_->lock();
  storage::Connection& db = lock.connection();
  DRIVE_ASSIGN(std::int64_t size, cache_size(db));
  std::vector<NodeId> out;
  if (size <= limit) return out;
  DRIVE_ASSIGN(std::set<NodeId> pinned, pinned_set(db));
  Memo memo;
  // Candidates are read in full first, so their statement is closed before the ancestor queries
  // run on the same connection.
  std::vector<std::pair<std::optional<NodeId>, std::int64_t>> candidates;
  {
    DRIVE_ASSIGN(storage::Statement s, db.prepare(kCandidatesSql));
    for (;;) {
      DRIVE_ASSIGN(bool row, s.step());
      if (!row) break;
      DRIVE_ASSIGN(std::int64_t bytes, s.integer(1));
      candidates.emplace_back(id_column(s, 0), bytes);
    }
  }
  // Oldest files of 10, 20 and 30 bytes with a 100-byte cache and a limit of 75: the excess goes
  // 25, 15, -5, so two are returned. If pins or pending writes hold the rest, the list ends with
  // some excess left.
  std::int64_t excess = size - limit;
  for (const auto& [id, bytes] : candidates) {
    if (excess <= 0) break;
    if (!id) continue;
    DRIVE_ASSIGN(bool is_pinned, pinned_from(db, pinned, *id, memo));
    if (is_pinned) continue;
    out.push_back(*id);
    excess -= bytes;
  }
  return out;
}

}  // namespace drive
