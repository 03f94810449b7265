/*
 * Turns sync states, per-file errors and whole namespace statuses into JSON, and state names back
 * into values. The status writer hands its state and each file error to the smaller writers here,
 * so their spelling and time format are set in one place. Unset reasons and sync times are written
 * as explicit nulls, so their keys stay present.
 */
#include "drive/runner/status.h"

#include <array>
#include <cstddef>

#include "drive/core/time.h"

namespace drive {
namespace {

// Indexed by the numeric value of SyncState, so the order must match the enum; to_string does no
// bounds check.
constexpr std::array<std::string_view, 9> kStates = {
    "starting", "up_to_date", "syncing", "paused", "offline", "error", "removed", "signed_out", "not_synced",
};

}  // namespace

std::string_view to_string(SyncState state) { return kStates[static_cast<std::size_t>(state)]; }

// Exact, case-sensitive match: "paused" parses, "Paused" gives nullopt.
std::optional<SyncState> parse_sync_state(std::string_view text) {
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    if (kStates[i] == text) return static_cast<SyncState>(i);
  }
  return std::nullopt;
}

void to_json(json::Json& j, SyncState state) { j = std::string(to_string(state)); }

void to_json(json::Json& j, const FileError& error) {
  j = json::Json::object();
  j["path"] = error.path;
  j["message"] = error.message;
  j["at"] = time::rfc3339(error.at);
}

void to_json(json::Json& j, const NamespaceStatus& s) {
  j = json::Json::object();
  j["namespaceId"] = s.namespace_id.to_string();
  j["organizationId"] = s.organization_id;
  j["organizationName"] = s.organization_name;
  j["kind"] = s.kind;
  j["driveName"] = s.drive_name;
  j["folder"] = s.folder;
  j["state"] = s.state;
  j["reason"] = s.reason ? json::Json(std::string(to_string(*s.reason))) : json::Json(nullptr);
  j["message"] = s.message;
  j["uploads"] = s.uploads;
  j["downloads"] = s.downloads;
  j["pending"] = s.pending;
  j["blocked"] = s.blocked;
  j["conflicts"] = s.conflicts;
  // Set before the loop so that a status with no errors writes [] and not null.
  j["errors"] = json::Json::array();
  for (const FileError& e : s.errors) j["errors"].push_back(e);
  j["lastSyncedAt"] = s.last_synced_at ? json::Json(time::rfc3339(*s.last_synced_at)) : json::Json(nullptr);
  j["excluded"] = s.excluded;
  j["removing"] = s.removing;
  j["cleared"] = s.cleared;
  j["stats"] = s.stats;
}

}  // namespace drive
