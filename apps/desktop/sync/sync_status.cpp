/*
 * Folds the statuses of the single drives into one state for the whole manager and writes the
 * result as JSON. The cases in overall() are tried in turn and the first that fits is returned, so
 * their order is the ranking. The conversion of the full status uses the one for new-drive notices
 * on each of its entries.
 */
#include "desktop/sync/sync_status.h"

#include <algorithm>

namespace drive::sync {

std::pair<SyncState, std::optional<SyncReason>> overall(const std::vector<NamespaceStatus>& statuses,
                                                        const std::optional<SyncReason>& stop_reason, bool paused) {
  // A stop outranks everything, also a pause and an empty list.
  if (stop_reason) return {SyncState::SignedOut, stop_reason};
  const auto is = [](SyncState s) { return [s](const NamespaceStatus& n) { return n.state == s; }; };
  // all_of is true for an empty list, so without the first check a manager with no drives yet
  // would not get as far as Starting.
  if (!statuses.empty() && std::all_of(statuses.begin(), statuses.end(), is(SyncState::NotSynced)))
    return {SyncState::NotSynced, std::nullopt};
  if (paused) return {SyncState::Paused, SyncReason::User};
  if (statuses.empty()) return {SyncState::Starting, std::nullopt};
  // Drives that do not sync take no part from here on; the statuses come
  // in namespace id order, so "first" is the lowest id.
  const auto first = [&](SyncState s) { return std::find_if(statuses.begin(), statuses.end(), is(s)); };
  if (auto it = first(SyncState::SignedOut); it != statuses.end()) return {SyncState::SignedOut, it->reason};
  // One drive syncing and one in error give Syncing: the error shows once no drive is syncing or
  // offline.
  for (SyncState s : {SyncState::Syncing, SyncState::Offline, SyncState::Error})
    if (first(s) != statuses.end()) return {s, std::nullopt};
  if (auto it = first(SyncState::Paused); it != statuses.end()) return {SyncState::Paused, it->reason};
  for (SyncState s : {SyncState::Starting, SyncState::UpToDate})
    if (first(s) != statuses.end()) return {s, std::nullopt};
  // Reached when no drive has a state looked for above, for example a removed drive beside one
  // that does not sync.
  return {SyncState::Removed, SyncReason::AccessRemoved};
}

void to_json(json::Json& j, const NewDriveNotice& n) {
  j = json::Json::object();
  j["namespaceId"] = n.namespace_id;
  j["organizationName"] = n.organization_name;
  j["driveName"] = n.drive_name;
  j["syncing"] = n.syncing;
}

void to_json(json::Json& j, const SyncStatus& s) {
  j = json::Json::object();
  j["state"] = s.state;
  // The reason is always written, as null if there is none, while the message below is left out
  // when unset.
  if (s.reason) j["reason"] = std::string(to_string(*s.reason)); else j["reason"] = nullptr;
  j["paused"] = s.paused;
  // Set first, so an empty list is written as [].
  j["namespaces"] = json::Json::array();
  for (const auto& n : s.namespaces) j["namespaces"].push_back(n);
  j["setupNeeded"] = s.setup_needed;
  j["newDrives"] = json::Json::array();
  for (const auto& n : s.new_drives) j["newDrives"].push_back(n);
  j["speeds"] = json::Json::object();
  for (const auto& [ns, speed] : s.speeds) j["speeds"][ns] = speed;
  j["streaming"] = s.streaming;
  j["migrating"] = s.migrating;
  if (s.message) j["message"] = *s.message;
}

}  // namespace drive::sync
