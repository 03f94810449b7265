// What the service keeps for the organization, staff, account and billing
// screens: each organization's member records, invitations, allowlist and
// branding; image upload addresses with their own tokens; one-shot reset and
// invitation tokens; checkouts; staff accounts and their view-as-member
// sessions. Guarded by the service's state lock, like the rest of State.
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

struct MemberRecord {
  AccountId account;
  std::string role = "member";
  bool suspended = false;
  std::optional<std::int64_t> quota_bytes;
};

struct Invitation {
  std::string id;
  std::string token;
  OrganizationId organization;
  std::string email;
  std::string role;
  std::int64_t expires_ms = 0;
  bool used = false;
};

struct OrgRecord {
  bool seeded = false;
  std::vector<MemberRecord> members;
  std::vector<std::string> allowlist;
  json::Json branding = json::Json{{"displayName", ""}, {"accentColor", "#2f62f5"}, {"logo", nullptr}, {"favicon", nullptr}};
  bool require_mfa = false;
  // The admin sections, kept in the shape the service answers them.
  json::Json retained = json::Json::array();       // drives of removed members
  json::Json trash_settings = json::Json{{"retentionDays", 30}, {"legalHold", false}};
  json::Json search_index = json::Json{{"enabled", true}, {"state", "ready"}, {"reindexedAt", nullptr}};
  json::Json upload_folder = nullptr;               // {namespaceId, nodeId, name}
  json::Json audit = json::Json::array();           // newest first
  json::Json alert_rules = json::Json::array();
  json::Json file_policy = json::Json{{"mode", "all"}, {"families", json::Json::array()}, {"extensions", json::Json::array()},
                                      {"drives", json::Json::object()}};
  json::Json takedowns = json::Json::array();
  json::Json camera_backups = json::Json::array();  // one entry per phone, set by a control
  std::map<AccountId, json::Json> member_trash;     // {id, name, size, deletedAt}
  std::set<AccountId> left;                         // accounts that left
};

// An address handed out for one image: PUT there with `token` as the bearer.
struct UploadSlot {
  AccountId account;
  std::optional<OrganizationId> organization;  // branding; none for the avatar
  std::string slot;                            // "avatar", "logo", "favicon"
  std::string token;
  bool used = false;
};

struct OrgModel {
  std::map<OrganizationId, OrgRecord> orgs;
  std::vector<Invitation> invitations;
  std::map<std::string, UploadSlot, std::less<>> uploads;  // by address id
  std::map<std::string, AccountId, std::less<>> reset_tokens;
  std::map<AccountId, std::string> avatars;
  std::map<std::string, OrganizationId, std::less<>> checkouts;
  std::set<AccountId> staff;
  std::set<std::string, std::less<>> staff_views;  // tokens of live views

  static constexpr std::int64_t kPlanMaxBytes = 1LL << 40;
  static constexpr std::int64_t kSeatLimit = 10;
};

}  // namespace drive::fake
