// What a Store holds: its connection, the identity it was opened for and its
// file path. Private to the store's sources.
#pragma once

#include <filesystem>
#include <string>

#include "drive/store/identity.h"
#include "drive/store/store.h"
#include "drive/store/storage.h"

namespace drive {

struct Store::Impl {
  storage::Connection db;
  StoreIdentity identity;
  std::filesystem::path path;
  // The namespace id text: the key of the cursor row.
  std::string namespace_text;
};

namespace store {

// P with its extension replaced by `extension` ("stats.json", "stats.tmp").
std::filesystem::path sibling(const std::filesystem::path& path, const std::string& extension);

// Reads "SELECT server, account_id, namespace_id FROM store_identity"; no row
// is Error::Database.
Result<StoreIdentity> read_identity(storage::Connection& db);

// The (day, counts) rows of sync_stats in day order.
Result<std::vector<DayCounts>> read_days(storage::Connection& db);
// The state row's last full sync; a missing row is Error::Database.
Result<std::optional<std::int64_t>> read_last_full_sync(storage::Connection& db);

// The archive at `file`: nothing when it cannot be examined.
Result<std::optional<StatsHistory>> read_archive(const std::filesystem::path& file);

}  // namespace store
}  // namespace drive
