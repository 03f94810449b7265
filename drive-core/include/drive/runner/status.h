// NamespaceStatus: what one drive's runner reports about its drive after
// every change, with its SyncState, SyncReason and per-path FileErrors; and
// the StatusSink that receives it. Plain values; copy freely.
//
// JSON (towards the page, inside the sync status): one object with exactly
// these members in this order, absent values written as null:
//   "namespaceId", "organizationId", "organizationName", "kind",
//   "driveName" (string or null), "folder", "state", "reason" (or null),
//   "message" (or null), "uploads", "downloads", "pending", "blocked",
//   "conflicts", "errors" (FileError objects in path order),
//   "lastSyncedAt" (RFC 3339 or null), "excluded", "removing", "cleared",
//   "stats" (the store's Stats object).
// FileError: {"path", "message", "at" (RFC 3339)}.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/runner/sync_reason.h"
#include "drive/store/counts.h"

namespace drive {

// Declaration order is part of the contract.
enum class SyncState : std::uint8_t {
  Starting,
  UpToDate,
  Syncing,
  Paused,
  Offline,
  Error,
  Removed,
  SignedOut,
  NotSynced,  // only the desktop uses it, for drives without a runner
};

// "starting", "up_to_date", "syncing", "paused", "offline", "error",
// "removed", "signed_out", "not_synced".
std::string_view to_string(SyncState state);
std::optional<SyncState> parse_sync_state(std::string_view text);
inline std::ostream& operator<<(std::ostream& os, SyncState s) { return os << to_string(s); }

struct FileError {
  // Relative to the drive folder; the namespace id for a failure without path.
  std::string path;
  // A short code ("unreadable", "plan_limit", ...) or an error's display text.
  std::string message;
  std::int64_t at = 0;  // ms since the epoch
  friend bool operator==(const FileError&, const FileError&) = default;
};

struct NamespaceStatus {
  NamespaceId namespace_id;
  std::string organization_id;
  std::string organization_name;
  std::string kind;
  std::optional<std::string> drive_name;
  std::string folder;
  SyncState state = SyncState::Starting;
  std::optional<SyncReason> reason;
  std::optional<std::string> message;
  std::uint32_t uploads = 0;
  std::uint32_t downloads = 0;
  std::uint32_t pending = 0;
  std::uint32_t blocked = 0;
  std::uint32_t conflicts = 0;
  std::vector<FileError> errors;  // path order
  std::optional<std::int64_t> last_synced_at;  // ms since the epoch
  std::uint32_t excluded = 0;
  bool removing = false;
  bool cleared = false;
  Stats stats;
  friend bool operator==(const NamespaceStatus&, const NamespaceStatus&) = default;
};

// Called on the runner thread with every status; the runner goes on when it
// returns. Whatever locking it needs is its own.
using StatusSink = std::function<void(const NamespaceStatus&)>;

void to_json(json::Json& j, SyncState state);
void to_json(json::Json& j, const FileError& error);
void to_json(json::Json& j, const NamespaceStatus& status);

}  // namespace drive
