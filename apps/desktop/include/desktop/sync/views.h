// What the page reads of the drives and of streaming mode: the drive list
// with its bindings and counters (reply of "sync_drives") and the streaming
// view (reply of "sync_streaming"). Plain values.
//
// JSON (compact): DrivesView {"setUp","syncNewTeamDrives","base","drives"};
// DriveState {"namespaceId","organizationId","organizationName","kind",
// "driveName" (or null),"folder","enabled","kept","removing","notice",
// "uploads","pending","excluded"}; StreamingView {"supported","bundled",
// "enabled","migrating" (or null),"cacheBytes","cacheLimit" (or null),
// "waiting"}; members in these orders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/json.h"

namespace drive::sync {

struct DriveState {
  std::string namespace_id;
  std::string organization_id;
  std::string organization_name;
  std::string kind;
  std::optional<std::string> drive_name;
  std::string folder;
  bool enabled = false;
  bool kept = false;
  bool removing = false;
  bool notice = false;
  std::uint32_t uploads = 0;
  std::uint32_t pending = 0;
  std::uint32_t excluded = 0;
};

struct DrivesView {
  bool set_up = false;
  bool sync_new_team_drives = true;
  std::string base;
  std::vector<DriveState> drives;
};

struct StreamingView {
  bool supported = false;
  bool bundled = false;
  bool enabled = false;
  std::optional<bool> migrating;
  std::int64_t cache_bytes = 0;
  std::optional<std::int64_t> cache_limit;
  std::uint32_t waiting = 0;
};

void to_json(json::Json& j, const DriveState& drive);
void to_json(json::Json& j, const DrivesView& view);
void to_json(json::Json& j, const StreamingView& view);

}  // namespace drive::sync
