// The streaming database of one drive (files on demand) and its files:
//   "{key}.stream.sqlite" in the stores directory, beside "{key}.sqlite"
//   (the same store key), with its "-wal" and "-shm" companions and the
//   staging directory "{database path}.stage".
// Tables the statements here touch: stream_state(singleton = 1, change), the
// database's change counter. The component that adds streaming mode creates
// the schema; nothing in this system opens or creates one.
//
// StreamStore: the open database; its one connection (the store's strict
// SQLite wrapper, drive/store/storage.h) is used by one thread at a time
// through lock(). Failures are values (Error::Io for files, Error::Database
// for SQL, also for a NULL or mistyped column).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "drive/core/result.h"
#include "drive/store/identity.h"
#include "drive/store/storage.h"

namespace drive {

class StreamStore {
 public:
  // Exclusive use of the connection while alive.
  class Locked {
   public:
    storage::Connection& connection() const { return *db_; }

   private:
    friend class StreamStore;
    Locked(std::mutex& mu, storage::Connection& db) : lock_(mu), db_(&db) {}
    std::unique_lock<std::mutex> lock_;
    storage::Connection* db_;
  };

  // Opens (creating when missing) the database file; no schema is made.
  static Result<std::unique_ptr<StreamStore>> open(const std::filesystem::path& path);
  ~StreamStore();
  StreamStore(const StreamStore&) = delete;
  StreamStore& operator=(const StreamStore&) = delete;

  // Waits for the connection; never fails. A thread that dies holding it
  // releases it as its stack unwinds.
  Locked lock() { return Locked(mu_, db_); }

  // Removes the database, its "-wal" and "-shm" files (missing ones count as
  // removed; the first other failure stops the removal), then the staging
  // directory with everything in it when it can be read.
  static Status destroy(const std::filesystem::path& path);

 private:
  explicit StreamStore(storage::Connection db) : db_(std::move(db)) {}
  std::mutex mu_;
  storage::Connection db_;
};

namespace stream {

// "{key}.stream.sqlite".
std::string file_name(const StoreIdentity& identity);
// The database path with ".stage" appended.
std::filesystem::path stage_dir(const std::filesystem::path& database);

// Increments the change counter inside the caller's transaction and returns
// the new value; a missing row fails (and changes nothing).
Result<std::int64_t> bump(storage::Connection& connection);

}  // namespace stream
}  // namespace drive
