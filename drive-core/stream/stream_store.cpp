/*
 * Opens the streaming database, deletes it with its side files and stage folder, and steps its
 * change number. The stage path is derived from the database path, so deletion needs no other
 * input.
 */
#include "drive/stream/stream_store.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace drive {
namespace {

// Missing counts as removed.
Status remove_file(const std::filesystem::path& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Error::io_from_errno(errno);
  return ok();
}

}  // namespace

Result<std::unique_ptr<StreamStore>> StreamStore::open(const std::filesystem::path& path) {
  DRIVE_ASSIGN(storage::Connection db, storage::Connection::open(path, true));
  // A statement that meets another connection's lock waits up to five seconds before it fails.
  DRIVE_TRY(db.set_busy_timeout(5000));
  return std::unique_ptr<StreamStore>(new StreamStore(std::move(db)));
}

StreamStore::~StreamStore() = default;

// Can be repeated after a partial failure, because files already gone count as removed. The first
// error stops the remaining steps.
Status StreamStore::destroy(const std::filesystem::path& path) {
  DRIVE_TRY(remove_file(path));
  DRIVE_TRY(remove_file(path.string() + "-wal"));
  DRIVE_TRY(remove_file(path.string() + "-shm"));
  const std::filesystem::path stage = stream::stage_dir(path);
  DIR* dir = ::opendir(stage.c_str());
  // A stage path that does not open as a directory ends the call with success.
  if (dir == nullptr) return ok();
  ::closedir(dir);
  std::error_code ec;
  std::filesystem::remove_all(stage, ec);
  if (ec) return Error::io(ec.value(), ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return ok();
}

namespace stream {

std::string file_name(const StoreIdentity& identity) { return identity.key() + ".stream.sqlite"; }

// Appended to the full name: "d.stream.sqlite" gives "d.stream.sqlite.stage" beside it.
std::filesystem::path stage_dir(const std::filesystem::path& database) { return database.string() + ".stage"; }

// Update and read are separate statements, so a caller that needs them to stand or fall with its
// own writes must hold a transaction, as pin() does.
Result<std::int64_t> bump(storage::Connection& db) {
  // With no row the update changes nothing and the read below fails.
  DRIVE_TRY(db.exec("UPDATE stream_state SET change = change + 1 WHERE singleton = 1"));
  DRIVE_ASSIGN(storage::Statement read, db.prepare("SELECT change FROM stream_state WHERE singleton = 1"));
  DRIVE_ASSIGN(bool row, read.step());
  if (!row) return Error::database("stream_state has no row");
  return read.integer(0);
}

}  // namespace stream
}  // namespace drive
