/*
 * Wraps SQLite's C interface in types that own their handles and turn result codes into Error
 * values. A Connection opens the database and gives out statements, either owned by the caller or
 * kept in its cache. A Statement is bound, stepped and then read through typed columns that refuse
 * a value of another type. A Transaction rolls back when destroyed unless it was committed; it
 * points to the Connection object itself, which must therefore neither move nor go away in the
 * meantime.
 */
#include "drive/store/storage.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include "drive/core/owner_only.h"

namespace drive::storage {

namespace {
// The handle is null when SQLite could not allocate one. Call this before any other SQLite call on
// the handle, which could replace the message.
Error db_error(sqlite3* db) { return Error::database(db != nullptr ? sqlite3_errmsg(db) : "out of memory"); }

// SQLite makes its -wal, -shm and -journal files with the main file's mode,
// so a main file of 0600 keeps them all to the user; ones an older version
// left behind are tightened too.
Status owner_only(const std::filesystem::path& path, bool create) {
  DRIVE_TRY(create ? make_owner_only_file(path) : tighten_owner_only(path));
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path file = path;
    // Appends to the file name itself, so store.db becomes store.db-wal; the / operator would add
    // a path component instead.
    file += side;
    DRIVE_TRY(tighten_owner_only(file));
  }
  return {};
}
}  // namespace

// --- Connection ---

Connection::Connection(sqlite3* db) : db_(db) {}

// The source keeps a null handle and closes nothing. Cached statements sit behind unique_ptr, so
// pointers from cached() survive the move.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  cache_.clear();  // statements first: close refuses while they live
  // With close_v2 the handle lingers until the last statement got from prepare is finalized, so
  // such a Statement may be destroyed later than its connection.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Connection> Connection::open(const std::filesystem::path& path, bool create) {
  if (auto st = owner_only(path, create); !st) return Error::database(st.error().to_string());
  // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
  // the same time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle. The message is read from it first, then it is
    // closed, or it would leak.
    Error e = db_error(db);
    sqlite3_close_v2(db);
    return e;
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Status Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating null, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string m = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return Error::database(std::move(m));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Error::database("statement too long");
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return db_error(db_);
  // Empty text or a lone comment compiles without an error but gives no statement.
  if (stmt == nullptr) return Error::database("empty statement");
  return Statement(stmt, db_);
}

// Compiles each text once and returns the same Statement for later calls with it. The cache keeps
// ownership, and every call resets the statement, so no one may still be reading rows from an
// earlier call with the same text.
Result<Statement*> Connection::cached(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return db_error(db_);
    if (stmt == nullptr) return Error::database("empty statement");
    it = cache_.emplace(sql, std::unique_ptr<Statement>(new Statement(stmt, db_))).first;
  }
  it->second->reset();
  return it->second.get();
}

Status Connection::set_busy_timeout(int ms) {
  if (sqlite3_busy_timeout(db_, ms) != SQLITE_OK) return db_error(db_);
  return {};
}

// SQLite switches autocommit off while a transaction is open, so this also notices one that SQLite
// has ended by itself.
bool Connection::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Error Connection::error() const { return db_error(db_); }

// --- Statement ---

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Status Statement::check(int rc) const {
  if (rc != SQLITE_OK) return db_error(db_);
  return {};
}

// Parameter indexes start at 1, while the column numbers further down start at 0.
Status Statement::bind(int index, std::int64_t value) { return check(sqlite3_bind_int64(stmt_, index, value)); }

Status Statement::bind(int index, std::string_view value) {
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Error::database("value too long");
  // TRANSIENT makes SQLite copy the bytes, so value may go away before the statement is stepped.
  return check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

Status Statement::bind_null(int index) { return check(sqlite3_bind_null(stmt_, index)); }

Status Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Status Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Built before the reset, which could change the connection's message.
  Error e = db_error(db_);
  sqlite3_reset(stmt_);
  return e;
}

// Steps to the end and drops any rows on the way.
Status Statement::run() {
  for (;;) {
    DRIVE_ASSIGN(bool row, step());
    if (!row) return {};
  }
}

// A reset alone keeps the bound values; once cleared, a parameter the next user does not bind
// reads as NULL and not as an old value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Error Statement::column_error(int col, std::string_view what) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return Error::database("column " + std::string(name != nullptr ? name : "?") + " " + std::string(what));
}

namespace {
std::string_view type_text(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "null";
  }
}
}  // namespace

// The type is checked first because sqlite3_column_int64 converts silently: the text 'v7' would
// come back as 0.
Result<std::int64_t> Statement::integer(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_INTEGER)
    return column_error(col, "holds " + std::string(type_text(type)) + ", expected an integer");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<std::optional<std::int64_t>> Statement::opt_integer(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::int64_t>{};
  DRIVE_ASSIGN(auto v, integer(col));
  return std::optional<std::int64_t>(v);
}

// The view points into SQLite's memory and ends with the next step, reset or finalize; text()
// makes a copy that lasts.
Result<std::string_view> Statement::text_view(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_TEXT) return column_error(col, "holds " + std::string(type_text(type)) + ", expected text");
  const auto* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  if (p == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

Result<std::optional<std::string_view>> Statement::opt_text_view(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::string_view>{};
  DRIVE_ASSIGN(auto v, text_view(col));
  return std::optional<std::string_view>(v);
}

Result<std::string> Statement::text(int col) const {
  DRIVE_ASSIGN(auto v, text_view(col));
  return std::string(v);
}

Result<std::optional<std::string>> Statement::opt_text(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::string>{};
  DRIVE_ASSIGN(auto v, text(col));
  return std::optional<std::string>(std::move(v));
}

// Any integer but 0 is true; null is an error, as for integer().
Result<bool> Statement::boolean(int col) const {
  DRIVE_ASSIGN(auto v, integer(col));
  return v != 0;
}

// --- Transaction ---

Result<Transaction> Transaction::begin(Connection& db) {
  DRIVE_TRY(db.exec("BEGIN DEFERRED"));
  return Transaction(db);
}

// Takes the write lock at once, where DEFERRED waits for the first statement that needs a lock. A
// busy database thus shows here and not halfway through the work.
Result<Transaction> Transaction::begin_immediate(Connection& db) {
  DRIVE_TRY(db.exec("BEGIN IMMEDIATE"));
  return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
  // SQLite may have ended the transaction itself after an error, and a ROLLBACK would then fail.
  // After a commit or a move db_ is null and nothing happens.
  if (db_ != nullptr && db_->in_transaction()) (void)db_->exec("ROLLBACK");
  db_ = nullptr;
}

Status Transaction::commit() {
  Connection* db = db_;
  if (db == nullptr) return Error::database("transaction already ended");
  auto st = db->exec("COMMIT");
  // A failed COMMIT, for instance on a busy database, can leave the transaction open, so it is
  // rolled back here and cannot be tried again.
  if (!st) {
    rollback();
    return st;
  }
  db_ = nullptr;
  return {};
}

}  // namespace drive::storage
