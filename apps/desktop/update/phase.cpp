/*
 * Writes an UpdateStatus as one flat JSON object. Version, channel, time of the last check and
 * phase name are present in each case; the phase then decides which further members join them.
 */
#include "desktop/update/phase.h"

namespace drive::update {

std::string_view to_string(Phase::Tag tag) {
  switch (tag) {
    case Phase::Tag::Disabled: return "disabled";
    case Phase::Tag::Idle: return "idle";
    case Phase::Tag::Checking: return "checking";
    case Phase::Tag::UpToDate: return "upToDate";
    case Phase::Tag::Downloading: return "downloading";
    case Phase::Tag::Ready: return "ready";
    case Phase::Tag::Manual: return "manual";
    case Phase::Tag::Installing: return "installing";
    case Phase::Tag::Failed: return "failed";
  }
  // No enumerator gets here, only a value outside the enum.
  return "idle";
}

void to_json(json::Json& j, const UpdateStatus& s) {
  // Starts from an empty object, so members already in `j` do not survive.
  j = json::Json::object();
  j["currentVersion"] = s.current_version;
  j["channel"] = desktop::to_string(s.channel);
  // Written as null when unset, so readers find the member either way.
  j["lastCheckedAt"] = s.last_checked_at ? json::Json(*s.last_checked_at) : json::Json(nullptr);
  const Phase& p = s.phase;
  j["phase"] = to_string(p.tag);
  switch (p.tag) {
    case Phase::Tag::Downloading:
    case Phase::Tag::Installing: j["version"] = p.version; break;
    case Phase::Tag::Ready:
      j["version"] = p.version;
      j["notes"] = p.notes;
      j["required"] = p.required;
      j["rollback"] = p.rollback;
      break;
    case Phase::Tag::Manual:
      j["version"] = p.version;
      j["required"] = p.required;
      break;
    case Phase::Tag::Failed: j["message"] = p.message; break;
    // Disabled, Idle, Checking and UpToDate add nothing to the common members.
    default: break;
  }
}

}  // namespace drive::update
