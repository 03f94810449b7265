// Removing a store while keeping its statistics: the archive
// "{key}.stats.json" beside the store file holds the identity, the per-day
// counts and the last full sync ({"identity":..,"days":[[day,counts],..],
// "last_full_sync":..}). It is written to "{key}.stats.tmp" and renamed over
// its name (no flush), read by archived_stats while the drive has no store,
// and merged back and removed by the next open of the same identity.
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "drive/core/owner_only.h"
#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

namespace fs = std::filesystem;

namespace store {

Result<std::vector<DayCounts>> read_days(storage::Connection& db) {
  DRIVE_ASSIGN(auto stmt, db.prepare("SELECT day, counts FROM sync_stats"));
  std::vector<DayCounts> days;
  for (;;) {
    DRIVE_ASSIGN(bool row, stmt.step());
    if (!row) break;
    DRIVE_ASSIGN(auto day, stmt.integer(0));
    DRIVE_ASSIGN(auto text, stmt.text(1));
    DRIVE_ASSIGN(auto counts, json::read<Counts>(text));
    days.emplace_back(day, counts);
  }
  return days;
}

Result<std::optional<std::int64_t>> read_last_full_sync(storage::Connection& db) {
  DRIVE_ASSIGN(auto stmt, db.prepare("SELECT last_full_sync FROM sync_stats_state WHERE singleton = 1"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return Error::database("statistics state row is missing");
  return stmt.opt_integer(0);
}

Result<std::optional<StatsHistory>> read_archive(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return std::optional<StatsHistory>{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error::io(errno, "cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad() || buffer.bad()) return Error::io(errno, "cannot read " + file.string());
  std::string text = std::move(buffer).str();
  DRIVE_ASSIGN(auto history, json::read<StatsHistory>(text));
  return std::optional<StatsHistory>(std::move(history));
}

}  // namespace store

namespace {

Status write_archive(const fs::path& path, const StatsHistory& history) {
  DRIVE_ASSIGN(auto text, json::write(history));
  const fs::path tmp = store::sibling(path, "stats.tmp");
  const fs::path target = store::sibling(path, "stats.json");
  // Like the store it comes from, the user's alone; the write keeps the mode.
  DRIVE_TRY(make_owner_only_file(tmp));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return Error::io(errno, "cannot write " + tmp.string());
    out << text;
    out.close();
    if (!out) return Error::io(errno, "cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return Error::io(ec.value(), "cannot move " + tmp.string() + " to " + target.string());
  }
  return {};
}

Status remove_file(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return Error::io(ec.value(), "cannot remove " + file.string() + ": " + ec.message());
  return {};
}

}  // namespace

Status Store::destroy(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (!ec && fs::exists(status)) {
    // No settings and no migration: a file of an unknown schema is refused
    // by the reads below, and nothing is removed.
    DRIVE_ASSIGN(auto db, storage::Connection::open(path, /*create=*/true));
    StatsHistory history;
    DRIVE_ASSIGN(history.identity, store::read_identity(db));
    DRIVE_ASSIGN(history.days, store::read_days(db));
    DRIVE_ASSIGN(history.last_full_sync, store::read_last_full_sync(db));
    DRIVE_TRY(write_archive(path, history));
    db.close();
  }
  fs::path wal = path;
  wal += "-wal";
  fs::path shm = path;
  shm += "-shm";
  DRIVE_TRY(remove_file(path));
  DRIVE_TRY(remove_file(wal));
  DRIVE_TRY(remove_file(shm));
  return {};
}

Result<bool> Store::discard_if_synced(const fs::path& path) {
  {
    DRIVE_ASSIGN(auto store, Store::open_existing(path));
    DRIVE_ASSIGN(bool unsynced, store.has_unsynced_changes());
    if (unsynced) return false;
  }
  DRIVE_TRY(Store::destroy(path));
  return true;
}

Result<Stats> Store::archived_stats(const fs::path& path, const StoreIdentity& identity, std::int64_t now) {
  DRIVE_ASSIGN(auto history, store::read_archive(store::sibling(path, "stats.json")));
  if (!history) return Stats{};
  if (history->identity != identity) return Error::invalid_value("statistics identity mismatch");
  Stats s = stats::sum(history->days, now);
  s.last_full_sync = history->last_full_sync;
  return s;
}

}  // namespace drive
