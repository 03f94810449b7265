// SyncStatus: the snapshot of all sync activity for the page, the tray and
// the alerts, and the rule that condenses the drives' states into one.
//
// JSON (compact for the page), members in this order: "state", "reason"
// (or null), "paused", "namespaces" (NamespaceStatus objects by namespace
// id text), "setupNeeded", "newDrives" ({"namespaceId", "organizationName",
// "driveName" (or null), "syncing"}), "speeds" (namespace id text to
// {"upload", "download", "averageUpload", "averageDownload"}), "streaming",
// "migrating" (bool or null), then "message" only when set (text: why sync
// cannot go on as it should, for the account as a whole). Plain values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/http/bandwidth.h"
#include "drive/runner/status.h"
#include "drive/runner/sync_reason.h"

namespace drive::sync {

struct NewDriveNotice {
  std::string namespace_id;
  std::string organization_name;
  std::optional<std::string> drive_name;
  bool syncing = false;
};

struct SyncStatus {
  SyncState state = SyncState::Starting;
  std::optional<SyncReason> reason;
  bool paused = false;
  std::vector<NamespaceStatus> namespaces;
  bool setup_needed = false;
  std::vector<NewDriveNotice> new_drives;
  std::map<std::string, Speed> speeds;
  bool streaming = false;
  std::optional<bool> migrating;
  std::optional<std::string> message;
};

// The overall state and reason: the first of the twelve rows that applies.
std::pair<SyncState, std::optional<SyncReason>> overall(const std::vector<NamespaceStatus>& statuses,
                                                        const std::optional<SyncReason>& stop_reason, bool paused);

void to_json(json::Json& j, const NewDriveNotice& notice);
void to_json(json::Json& j, const SyncStatus& status);

}  // namespace drive::sync
