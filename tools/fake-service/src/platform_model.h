// What the service keeps for its public status page and its staff console:
// status entries (incidents and maintenance, each with its updates and texts
// in English and Arabic), per-organization plan grants, feature overrides
// and suspensions with their history, feature rollouts and abuse reports.
// Guarded by the service's state lock, like the rest of State.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive::fake {

struct StatusUpdate {
  std::string status;
  json::Json message;  // {"en": ..., "ar": ...}
  std::int64_t at_ms = 0;
};

// kind "incident" (investigating .. resolved) or "maintenance"
// (scheduled .. completed); the last status closes the entry.
struct StatusEntry {
  std::string id;
  std::string kind;
  std::string impact;  // "minor" or "major"
  std::vector<std::string> components;
  json::Json title;  // {"en": ..., "ar": ...}
  std::int64_t created_ms = 0;
  std::optional<std::int64_t> starts_ms, ends_ms;  // maintenance window
  std::optional<std::int64_t> closed_ms;
  std::vector<StatusUpdate> updates;  // the first is the opening message
};

struct TimedValue {
  std::string plan_or_key;
  json::Json value;
  std::int64_t ends_ms = 0;
  std::string reason;
};

struct PlatformOrg {
  std::optional<TimedValue> grant;
  std::map<std::string, TimedValue, std::less<>> overrides;
  bool suspended = false;
  std::string suspend_reason;
  json::Json history = json::Json::array();
  // Moves this organization's clock for its grants and overrides only, so a
  // test can run one past its end without moving the clock other tests share.
  std::int64_t clock_offset_ms = 0;
};

struct Rollout {
  std::string id;
  std::string key;
  std::string name;
  int percent = 0;
  std::string state = "active";  // "active", "paused", "archived"
  std::set<OrganizationId> organizations;
};

struct AbuseReport {
  std::string id;
  std::optional<OrganizationId> organization;
  std::string kind;
  std::string target;
  std::string reason;
  std::string state = "open";  // "open", "actioned", "dismissed"
  std::int64_t created_ms = 0;
  json::Json actions = json::Json::array();
};

struct PlatformModel {
  std::vector<StatusEntry> status;
  std::map<OrganizationId, PlatformOrg> orgs;
  std::vector<Rollout> rollouts;
  std::vector<AbuseReport> reports;

  bool suspended(const OrganizationId& org) const {
    auto it = orgs.find(org);
    return it != orgs.end() && it->second.suspended;
  }
};

}  // namespace drive::fake
