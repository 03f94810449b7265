#include "drive/stream/stream_store.h"

#include <dirent.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace drive {
namespace {

Error sql_error(sqlite3* db) { return Error::database(sqlite3_errmsg(db)); }

// Missing counts as removed.
Status remove_file(const std::filesystem::path& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Error::io_from_errno(errno);
  return ok();
}

}  // namespace

Result<std::unique_ptr<StreamStore>> StreamStore::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error e = db != nullptr ? sql_error(db) : Error::database(sqlite3_errstr(rc));
    sqlite3_close(db);
    return e;
  }
  sqlite3_busy_timeout(db, 5000);
  return std::unique_ptr<StreamStore>(new StreamStore(db));
}

StreamStore::~StreamStore() { sqlite3_close(db_); }

Status StreamStore::destroy(const std::filesystem::path& path) {
  DRIVE_TRY(remove_file(path));
  DRIVE_TRY(remove_file(path.string() + "-wal"));
  DRIVE_TRY(remove_file(path.string() + "-shm"));
  const std::filesystem::path stage = stream::stage_dir(path);
  DIR* dir = ::opendir(stage.c_str());
  if (dir == nullptr) return ok();
  ::closedir(dir);
  std::error_code ec;
  std::filesystem::remove_all(stage, ec);
  if (ec) return Error::io(ec.value(), ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return ok();
}

namespace stream {

std::string file_name(const StoreIdentity& identity) { return identity.key() + ".stream.sqlite"; }

std::filesystem::path stage_dir(const std::filesystem::path& database) { return database.string() + ".stage"; }

Result<std::int64_t> bump(sqlite3* db) {
  // With no row the update changes nothing and the read below fails.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_exec(db, "UPDATE stream_state SET change = change + 1 WHERE singleton = 1", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return sql_error(db);
  }
  if (sqlite3_prepare_v2(db, "SELECT change FROM stream_state WHERE singleton = 1", -1, &stmt, nullptr) != SQLITE_OK) {
    return sql_error(db);
  }
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    std::int64_t value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }
  Error e = rc == SQLITE_DONE ? Error::database("stream_state has no row") : sql_error(db);
  sqlite3_finalize(stmt);
  return e;
}

}  // namespace stream
}  // namespace drive
