// User intents and exclusions: plain statements on the store's connection
// that never move the generation, so an engine snapshot loaded before them
// stays valid and sees them on its next load.
#include <set>
#include <string>
#include <type_traits>

#include "drive/selective/exclusions.h"
#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

namespace {

// Binds texts to ?1, ?2 and on in order, then now to now_index, so the SQL must number its texts
// first. The views may point at temporaries made in the call, which live until it returns.
Status run_one(storage::Connection& db, std::string_view sql, std::initializer_list<std::string_view> texts,
               std::optional<std::int64_t> now = std::nullopt, int now_index = 0) {
  DRIVE_ASSIGN(auto stmt, db.prepare(sql));
  int i = 1;
  for (std::string_view t : texts) DRIVE_TRY(stmt.bind(i++, t));
  if (now) DRIVE_TRY(stmt.bind(now_index, *now));
  return stmt.run();
}

// Makes ids the complete set of exclusions: with A and B stored and B and C given, A is deleted, B
// keeps its row untouched and C is added. An empty list removes them all. Duplicates in ids
// collapse in the set.
Status exclude(storage::Connection& db, const std::vector<NodeId>& ids, std::int64_t now) {
  std::set<std::string> wanted;
  for (const auto& id : ids) wanted.insert(id.to_string());
  // Reads, then writes: take the write lock first so a commit of the engine
  // in between makes this wait rather than fail.
  DRIVE_ASSIGN(auto tx, storage::Transaction::begin_immediate(db));
  std::vector<std::string> existing;
  {
    // Read to the end and closed by its block before pins is changed.
    DRIVE_ASSIGN(auto stmt, db.prepare("SELECT node_id FROM pins WHERE kind = 'excluded'"));
    for (;;) {
      DRIVE_ASSIGN(bool row, stmt.step());
      if (!row) break;
      DRIVE_ASSIGN(auto text, stmt.text(0));
      existing.push_back(std::move(text));
    }
  }
  const std::set<std::string> existing_set(existing.begin(), existing.end());
  for (const auto& text : existing) {
    if (wanted.count(text) != 0) continue;
    DRIVE_TRY(run_one(db, "DELETE FROM pins WHERE node_id = ?1", {text}));
  }
  for (const auto& text : wanted) {
    if (existing_set.count(text) != 0) continue;
    // A node already pinned or cached turns into an exclusion and keeps its used_at.
    DRIVE_TRY(run_one(db,
                      "INSERT INTO pins (node_id, kind, created_at, used_at) VALUES (?1, 'excluded', ?2, ?2)\n"
                      "ON CONFLICT (node_id) DO UPDATE SET kind = 'excluded', created_at = excluded.created_at",
                      {text}, now, 2));
  }
  return tx.commit();
}

}  // namespace

Status Store::intend(const Intent& intent, std::int64_t now) {
  auto& db = impl_->db;
  return std::visit(
      [&](const auto& i) -> Status {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, Intent::Pin>) {
          // used_at is overwritten here, not raised by MAX as in a commit. A Cached intent leaves
          // an existing kind alone; a Pinned one replaces it, an exclusion included.
          std::string sql =
              "INSERT INTO pins (node_id, kind, created_at, used_at) VALUES (?1, ?2, ?3, ?3)\n"
              "ON CONFLICT (node_id) DO UPDATE SET used_at = excluded.used_at";
          if (i.kind == PinKind::Pinned) sql += ", kind = 'pinned'";
          return run_one(db, sql, {i.node.to_string(), to_string(i.kind)}, now, 3);
        } else if constexpr (std::is_same_v<T, Intent::Unpin>) {
          return run_one(db, "DELETE FROM pins WHERE node_id = ?1 AND kind = 'pinned'", {i.node.to_string()});
        } else if constexpr (std::is_same_v<T, Intent::UnpinAll>) {
          return db.exec("DELETE FROM pins WHERE kind = 'pinned'");
        } else if constexpr (std::is_same_v<T, Intent::Touch>) {
          // A node without a pin is left without one.
          return run_one(db, "UPDATE pins SET used_at = ?2 WHERE node_id = ?1", {i.node.to_string()}, now, 2);
        } else if constexpr (std::is_same_v<T, Intent::Import>) {
          const Import& im = i.import;
          DRIVE_ASSIGN(auto folders, json::write(im.folders));
          DRIVE_ASSIGN(auto stmt, db.prepare("INSERT INTO imports (id, parent_id, name, source, created_at, folders,"
                                             " keep, replaces)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
          DRIVE_TRY(stmt.bind(1, std::string_view(im.id.to_string())));
          DRIVE_TRY(stmt.bind(2, std::string_view(im.parent_id.to_string())));
          DRIVE_TRY(stmt.bind(3, std::string_view(im.name)));
          DRIVE_TRY(stmt.bind(4, std::string_view(im.source)));
          DRIVE_TRY(stmt.bind(5, im.created_at));
          DRIVE_TRY(stmt.bind(6, std::string_view(folders)));
          DRIVE_TRY(stmt.bind(7, im.keep));
          DRIVE_TRY(stmt.bind(8, im.replaces));
          return stmt.run();
        } else if constexpr (std::is_same_v<T, Intent::Discard>) {
          // A repeat keeps the first row and its created_at.
          return run_one(db, "INSERT INTO discards (node_id, created_at) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                         {i.node.to_string()}, now, 2);
        } else if constexpr (std::is_same_v<T, Intent::Hold>) {
          return run_one(db, "INSERT INTO held_nodes (node_id, created_at) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                         {i.node.to_string()}, now, 2);
        } else if constexpr (std::is_same_v<T, Intent::Unhold>) {
          return run_one(db, "DELETE FROM held_nodes WHERE node_id = ?1", {i.node.to_string()});
        } else {
          // A new intent without a branch of its own stops the build here.
          static_assert(std::is_same_v<T, Intent::Exclude>);
          return exclude(db, i.ids, now);
        }
      },
      intent.value);
}

Result<std::vector<selective::ExcludedFolder>> Store::exclusions() {
  DRIVE_ASSIGN(auto remote, load_tree(Tree::Remote));
  DRIVE_ASSIGN(auto pins, load_pins());
  return selective::describe(root_of(impl_->identity.namespace_id), remote, selective::excluded_roots(pins));
}

// The request goes through normalize against the remote tree, and the list actually stored is
// returned, which may differ from the one asked for.
Result<std::vector<NodeId>> Store::set_exclusions(const std::vector<NodeId>& requested, std::int64_t now) {
  const NodeId root = root_of(impl_->identity.namespace_id);
  DRIVE_ASSIGN(auto remote, load_tree(Tree::Remote));
  std::vector<NodeId> list = selective::normalize(root, remote, requested);
  DRIVE_ASSIGN(auto pins, load_pins());
  // Exclude replaces the complete set, so a root exclusion left out of the list would be deleted;
  // choosing folders must not lift it.
  if (selective::excluded_roots(pins).count(root) != 0) list.push_back(root);
  DRIVE_TRY(intend(Intent::Exclude{list}, now));
  return list;
}

// Adds the root to the exclusions already there, so the single folders stay excluded as well. A
// root already among them appears twice in the list, which exclude() collapses.
Status Store::exclude_everything(std::int64_t now) {
  DRIVE_ASSIGN(auto pins, load_pins());
  auto roots = selective::excluded_roots(pins);
  std::vector<NodeId> list(roots.begin(), roots.end());
  list.push_back(root_of(impl_->identity.namespace_id));
  return intend(Intent::Exclude{list}, now);
}

// True when an op or an import is pending, or when the local tree differs from the synced one.
// discard_if_synced destroys the store on a false answer, so a kind of change left out of this
// query could be lost.
Result<bool> Store::has_unsynced_changes() {
  // IS NOT counts two NULLs as equal, where <> would yield NULL, so it serves the columns that may
  // be absent. The first join finds local rows that are new or changed, the second finds synced
  // rows gone from the local tree. Version and revision differences do not count.
  DRIVE_ASSIGN(auto stmt, impl_->db.prepare("SELECT EXISTS (SELECT 1 FROM pending_ops)\n"
                                            "OR EXISTS (SELECT 1 FROM imports)\n"
                                            "OR EXISTS (\n"
                                            "SELECT 1 FROM local_nodes l LEFT JOIN synced_nodes s ON s.id = l.id\n"
                                            "WHERE s.id IS NULL OR s.parent_id IS NOT l.parent_id OR s.name <> l.name\n"
                                            "OR s.kind <> l.kind OR s.content_hash IS NOT l.content_hash\n"
                                            ")\n"
                                            "OR EXISTS (\n"
                                            "SELECT 1 FROM synced_nodes s LEFT JOIN local_nodes l ON l.id = s.id\n"
                                            "WHERE l.id IS NULL\n"
                                            ")"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return Error::database("unsynced check returned no row");
  return stmt.boolean(0);
}

Result<bool> Store::has_synced_items() {
  // Rows without a parent do not count, so a tree that holds just its root answers false.
  DRIVE_ASSIGN(auto stmt, impl_->db.prepare("SELECT EXISTS (SELECT 1 FROM synced_nodes WHERE parent_id IS NOT NULL)"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return Error::database("synced check returned no row");
  return stmt.boolean(0);
}

}  // namespace drive
