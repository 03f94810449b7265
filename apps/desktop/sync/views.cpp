/*
 * Writes the drive and streaming views as JSON objects. Each conversion first replaces the target
 * with an empty object, so nothing it held before remains, and the list of drives goes through the
 * conversion for a single drive.
 */
#include "desktop/sync/views.h"

namespace drive::sync {

void to_json(json::Json& j, const DriveState& d) {
  j = json::Json::object();
  j["namespaceId"] = d.namespace_id;
  j["organizationId"] = d.organization_id;
  j["organizationName"] = d.organization_name;
  j["kind"] = d.kind;
  j["driveName"] = d.drive_name;
  j["folder"] = d.folder;
  j["enabled"] = d.enabled;
  j["kept"] = d.kept;
  j["removing"] = d.removing;
  j["notice"] = d.notice;
  j["uploads"] = d.uploads;
  j["pending"] = d.pending;
  j["excluded"] = d.excluded;
}

void to_json(json::Json& j, const DrivesView& v) {
  j = json::Json::object();
  j["setUp"] = v.set_up;
  j["syncNewTeamDrives"] = v.sync_new_team_drives;
  j["base"] = v.base;
  j["drives"] = v.drives;
}

void to_json(json::Json& j, const StreamingView& v) {
  j = json::Json::object();
  j["supported"] = v.supported;
  j["bundled"] = v.bundled;
  j["enabled"] = v.enabled;
  // Null without a migration; false is a move to mirror mode, so the two must be told apart.
  j["migrating"] = v.migrating;
  j["cacheBytes"] = v.cache_bytes;
  // Null stands for no limit, unlike 0.
  j["cacheLimit"] = v.cache_limit;
  j["waiting"] = v.waiting;
}

}  // namespace drive::sync
