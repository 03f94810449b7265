// Opening a store: settings, migrations, identity check and the return of
// archived statistics.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "drive/store/store.h"
#include "schema.h"
#include "store_impl.h"

namespace drive {

namespace fs = std::filesystem;

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because store_impl.h makes Impl a complete type;
// unique_ptr needs that to destroy it.
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

const StoreIdentity& Store::identity() const { return impl_->identity; }
const fs::path& Store::path() const { return impl_->path; }

namespace store {

// Replaces only the last extension and leaves the directory alone: "dir/x.db" with "stats.json"
// gives "dir/x.stats.json".
fs::path sibling(const fs::path& path, const std::string& extension) {
  fs::path p = path;
  p.replace_extension(extension);
  return p;
}

// For a store that has been opened before: a missing row is an error here, whereas bind_identity
// may fill it in.
Result<StoreIdentity> read_identity(storage::Connection& db) {
  DRIVE_ASSIGN(auto stmt,
               db.prepare("SELECT server, account_id, namespace_id FROM store_identity WHERE singleton = 1"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return Error::database("store has no identity row");
  DRIVE_ASSIGN(auto server, stmt.text(0));
  DRIVE_ASSIGN(auto account, stmt.text(1));
  DRIVE_ASSIGN(auto ns, stmt.text(2));
  DRIVE_ASSIGN(auto account_id, AccountId::from_str(account));
  DRIVE_ASSIGN(auto namespace_id, NamespaceId::from_str(ns));
  return StoreIdentity{std::move(server), account_id, namespace_id};
}

}  // namespace store

namespace {

// Checks the recorded identity or records `expected` in an unused file.
Status bind_identity(storage::Connection& db, const StoreIdentity& expected) {
  // The check and the insert share one transaction, so the decision and the recorded identity
  // belong to the same state of the file. The error returns below leave without committing.
  DRIVE_ASSIGN(auto tx, storage::Transaction::begin(db));
  DRIVE_ASSIGN(auto stmt,
               db.prepare("SELECT server, account_id, namespace_id FROM store_identity WHERE singleton = 1"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (row) {
    DRIVE_ASSIGN(auto server, stmt.text(0));
    DRIVE_ASSIGN(auto account, stmt.text(1));
    DRIVE_ASSIGN(auto ns, stmt.text(2));
    DRIVE_ASSIGN(auto account_id, AccountId::from_str(account));
    DRIVE_ASSIGN(auto namespace_id, NamespaceId::from_str(ns));
    StoreIdentity found{std::move(server), account_id, namespace_id};
    if (found != expected) return Error::identity_mismatch(expected.to_string(), found.to_string());
    // Nothing was changed; the commit only ends the transaction.
    return tx.commit();
  }
  // Without an identity row the file is accepted only if these tables are empty. Otherwise data of
  // an unknown account would be taken over as that of the expected one.
  DRIVE_ASSIGN(auto used, db.prepare("SELECT EXISTS (SELECT 1 FROM remote_nodes)"
                                     " OR EXISTS (SELECT 1 FROM local_nodes)"
                                     " OR EXISTS (SELECT 1 FROM synced_nodes)"
                                     " OR EXISTS (SELECT 1 FROM pending_ops)"
                                     " OR EXISTS (SELECT 1 FROM sync_state)"
                                     " OR EXISTS (SELECT 1 FROM local_index)"));
  DRIVE_ASSIGN(bool used_row, used.step());
  if (!used_row) return Error::database("emptiness check returned no row");
  DRIVE_ASSIGN(bool has_data, used.boolean(0));
  if (has_data) return Error::identity_mismatch(expected.to_string(), "an unidentified store with data");
  DRIVE_ASSIGN(auto insert, db.prepare("INSERT INTO store_identity (singleton, server, account_id, namespace_id)"
                                       " VALUES (1, ?1, ?2, ?3)"));
  DRIVE_TRY(insert.bind(1, std::string_view(expected.server)));
  DRIVE_TRY(insert.bind(2, std::string_view(expected.account.to_string())));
  DRIVE_TRY(insert.bind(3, std::string_view(expected.namespace_id.to_string())));
  DRIVE_TRY(insert.run());
  return tx.commit();
}

// Merges an archive left by destroy and removes it. Days the store already
// has keep the store's counts; the later last full sync wins.
Status take_back_archive(storage::Connection& db, const StoreIdentity& identity, const fs::path& path) {
  const fs::path archive = store::sibling(path, "stats.json");
  DRIVE_ASSIGN(auto history, store::read_archive(archive));
  // No archive is the ordinary case and counts as success.
  if (!history) return {};
  // Stops the opening before anything is merged, and the archive stays on disk.
  if (history->identity != identity) return Error::invalid_value("statistics identity mismatch");
  {
    // The block ends the statements and the transaction before the file is removed. Removal comes
    // after the commit, so a failure in between loses no statistics: the next open merges the
    // archive again, and both statements give the same result when repeated.
    DRIVE_ASSIGN(auto tx, storage::Transaction::begin(db));
    DRIVE_ASSIGN(auto insert, db.prepare("INSERT OR IGNORE INTO sync_stats VALUES (?1, ?2)"));
    for (const auto& [day, counts] : history->days) {
      DRIVE_ASSIGN(auto text, json::write(counts));
      // The statement is reused for each day and must be reset before new values are bound.
      insert.reset();
      DRIVE_TRY(insert.bind(1, day));
      DRIVE_TRY(insert.bind(2, std::string_view(text)));
      DRIVE_TRY(insert.run());
    }
    if (history->last_full_sync) {
      // The NULL test is needed because a comparison with NULL is never true in SQL. A stored 5
      // gives way to an archived 9, while a stored 9 stays when the archive says 5.
      DRIVE_ASSIGN(auto update, db.prepare("UPDATE sync_stats_state SET last_full_sync = ?1 WHERE singleton = 1"
                                           " AND (last_full_sync IS NULL OR last_full_sync < ?1)"));
      DRIVE_TRY(update.bind(1, *history->last_full_sync));
      DRIVE_TRY(update.run());
    }
    DRIVE_TRY(tx.commit());
  }
  std::error_code ec;
  // remove returns false without setting an error when the file does not exist; that case is
  // reported as ENOENT. The merge is already committed by then, although the opening fails.
  if (!fs::remove(archive, ec) || ec) {
    int code = ec ? ec.value() : ENOENT;
    return Error::io(code, "cannot remove " + archive.string() + ": " + (ec ? ec.message() : "file vanished"));
  }
  return {};
}

}  // namespace

// The order matters: the identity table is read only after the migrations, and archived statistics
// are merged only once the identity has matched. Impl is built last, so a failed step returns an
// error and no Store.
Result<Store> Store::open(const fs::path& path, const StoreIdentity& identity) {
  DRIVE_ASSIGN(auto db, storage::Connection::open(path, /*create=*/true));
  DRIVE_TRY(store::schema::apply_settings(db));
  DRIVE_TRY(store::schema::migrate(db));
  DRIVE_TRY(bind_identity(db, identity));
  DRIVE_TRY(take_back_archive(db, identity, path));
  auto impl = std::make_unique<Impl>();
  impl->db = std::move(db);
  impl->identity = identity;
  impl->path = path;
  impl->namespace_text = identity.namespace_id.to_string();
  return Store(std::move(impl));
}

// Learns the identity from the file and then goes through the normal open, which checks it again
// and runs the migrations. With create set to false, a mistyped path should not leave a new store
// behind.
Result<Store> Store::open_existing(const fs::path& path) {
  StoreIdentity identity;
  {
    DRIVE_ASSIGN(auto db, storage::Connection::open(path, /*create=*/false));
    // This connection does not go through apply_settings, so it gets its own wait of five seconds
    // for a lock held by another connection.
    DRIVE_TRY(db.set_busy_timeout(5000));
    DRIVE_ASSIGN(identity, store::read_identity(db));
  }
  return open(path, identity);
}

}  // namespace drive
