/*
 * Decodes the account part of the API's JSON into plain structs. The type_identity tag picks the
 * drive_read overload, and reading a nested type, such as the user in a session, leads to the
 * overload for that type. Members read with req must be there, while those read with def have a
 * fallback.
 */
#include "drive/remote/account_records.h"

namespace drive {

ApiDevice drive_read(const json::Json& j, std::type_identity<ApiDevice>) {
  json::Object o(j, "struct ApiDevice");
  ApiDevice d;
  d.id = o.req<DeviceId>("id");
  d.name = o.req<std::string>("name");
  // A missing flag reads as false, but an explicit null is an error, as account_test.cpp checks.
  d.current = o.def<bool>("current", false);
  return d;
}

ApiDeviceList drive_read(const json::Json& j, std::type_identity<ApiDeviceList>) {
  json::Object o(j, "struct ApiDeviceList");
  ApiDeviceList list;
  // One unreadable device fails the whole list; none is skipped.
  list.items = o.req<std::vector<ApiDevice>>("items");
  return list;
}

ApiNamespace drive_read(const json::Json& j, std::type_identity<ApiNamespace>) {
  json::Object o(j, "struct ApiNamespace");
  ApiNamespace n;
  n.id = o.req<NamespaceId>("id");
  n.kind = o.req<std::string>("kind");
  n.name = o.req<std::string>("name");
  n.role = o.req<std::string>("role");
  n.organization_id = o.req<OrganizationId>("organizationId");
  return n;
}

ApiOrganization drive_read(const json::Json& j, std::type_identity<ApiOrganization>) {
  json::Object o(j, "struct ApiOrganization");
  ApiOrganization org;
  org.id = o.req<OrganizationId>("id");
  org.name = o.req<std::string>("name");
  // Organizations that do not send the flag count as not requiring enrollment.
  org.mfa_enrollment_required = o.def<bool>("mfaEnrollmentRequired", false);
  return org;
}

ApiUser drive_read(const json::Json& j, std::type_identity<ApiUser>) {
  json::Object o(j, "struct ApiUser");
  ApiUser u;
  u.id = o.req<AccountId>("id");
  return u;
}

ApiSession drive_read(const json::Json& j, std::type_identity<ApiSession>) {
  json::Object o(j, "struct ApiSession");
  ApiSession s;
  s.access_token = o.req<std::string>("accessToken");
  s.refresh_token = o.req<std::string>("refreshToken");
  s.expires_in = o.req<std::int64_t>("expiresIn");
  s.user = o.req<ApiUser>("user");
  s.device_id = o.req<DeviceId>("deviceId");
  return s;
}

}  // namespace drive
