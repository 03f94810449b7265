// Records of the account calls (devices, drives, organizations) and of a
// session refresh. Plain values; ApiSession holds secrets and is never
// printed.
//
// Wire forms (all required unless noted):
//   device        {"id", "name", "current": bool (missing: false)}
//   device list   {"items": [device]}
//   namespace     {"id", "kind", "name", "role", "organizationId"}
//   organization  {"id", "name", "mfaEnrollmentRequired": bool (missing: false)}
//   session       {"accessToken", "refreshToken", "expiresIn": i64,
//                  "user": {"id"}, "deviceId"}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive {

using OrganizationId = BasicId<struct OrganizationIdTag>;

struct ApiDevice {
  DeviceId id;
  std::string name;
  bool current = false;
  friend bool operator==(const ApiDevice&, const ApiDevice&) = default;
};

struct ApiDeviceList {
  std::vector<ApiDevice> items;
  friend bool operator==(const ApiDeviceList&, const ApiDeviceList&) = default;
};

struct ApiNamespace {
  NamespaceId id;
  std::string kind;  // passed on unchanged
  std::string name;
  std::string role;  // passed on unchanged
  OrganizationId organization_id;
  friend bool operator==(const ApiNamespace&, const ApiNamespace&) = default;
};

struct ApiOrganization {
  OrganizationId id;
  std::string name;
  bool mfa_enrollment_required = false;
  friend bool operator==(const ApiOrganization&, const ApiOrganization&) = default;
};

struct ApiUser {
  AccountId id;
  friend bool operator==(const ApiUser&, const ApiUser&) = default;
};

struct ApiSession {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;  // seconds from now
  ApiUser user;
  DeviceId device_id;
  friend bool operator==(const ApiSession&, const ApiSession&) = default;
};

ApiDevice drive_read(const json::Json& j, std::type_identity<ApiDevice>);
ApiNamespace drive_read(const json::Json& j, std::type_identity<ApiNamespace>);
ApiOrganization drive_read(const json::Json& j, std::type_identity<ApiOrganization>);
ApiUser drive_read(const json::Json& j, std::type_identity<ApiUser>);
ApiSession drive_read(const json::Json& j, std::type_identity<ApiSession>);
ApiDeviceList drive_read(const json::Json& j, std::type_identity<ApiDeviceList>);

}  // namespace drive
