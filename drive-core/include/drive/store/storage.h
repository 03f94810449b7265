// A thin RAII layer over SQLite's C API for the state store and the stream
// databases: a connection, a prepared statement with strictly typed column
// readers, and a transaction guard that rolls back on any early return. It
// knows nothing of any schema.
//
// Strict typing: a column read as an integer must hold an INTEGER and one
// read as text must hold TEXT (SQLite would silently convert); a NULL where a
// value is required, or any other type, is Error::Database. Values always go
// in as bound parameters.
//
// One thread at a time per connection; no locks of our own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "drive/core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace drive::storage {

class Statement;

class Connection {
 public:
  // Read-write; `create` adds SQLite's create flag (and makes the file
  // first, owner-only). The file and SQLite's side files are set to 0600
  // (drive/core/owner_only.h). URI names, no mutex.
  static Result<Connection> open(const std::filesystem::path& path, bool create);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  // Runs a batch of statements without parameters.
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // A statement kept for the connection's lifetime, reset before it is handed
  // out. The reference stays valid until the connection closes.
  Result<Statement*> cached(const std::string& sql);

  Status set_busy_timeout(int ms);
  bool in_transaction() const;
  // Rows changed by the last finished statement.
  std::int64_t changes() const;
  // Error::Database with SQLite's current message.
  Error error() const;
  void close();

 private:
  explicit Connection(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind(int index, std::int64_t value);
  Status bind(int index, std::string_view value);
  Status bind_null(int index);
  Status bind(int index, const std::optional<std::string>& value);
  Status bind(int index, const std::optional<std::int64_t>& value);
  Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Status bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }

  // True while a row is ready, false when done.
  Result<bool> step();
  // Steps to the end, refusing nothing; for statements without result rows.
  Status run();
  // Ready for another run; bindings are cleared.
  void reset();

  Result<std::int64_t> integer(int col) const;
  Result<std::optional<std::int64_t>> opt_integer(int col) const;
  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;
  // Views into SQLite's row buffer: valid until the next step or reset.
  Result<std::string_view> text_view(int col) const;
  Result<std::optional<std::string_view>> opt_text_view(int col) const;
  // An INTEGER used as a flag: non-zero is true.
  Result<bool> boolean(int col) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Error column_error(int col, std::string_view what) const;
  Status check(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// "BEGIN DEFERRED" now; "ROLLBACK" on destruction unless committed (a failed
// rollback is dropped: the first error is what the caller reports).
// `begin_immediate` takes the write lock at once (waiting out the busy time):
// for a read-then-write transaction that another connection may race, where a
// deferred one would fail at its first write instead of waiting.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& db);
  static Result<Transaction> begin_immediate(Connection& db);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status commit();
  void rollback();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_ = nullptr;
};

}  // namespace drive::storage
