/*
 * Maps the session records to and from JSON and computes when a token expires. Every field read
 * here is required, so a record with one missing fails as a whole. Stored goes both ways, and its
 * key names must match between writer and reader.
 */
#include "desktop/session/records.h"

namespace drive::desktop {

// The sum is done unsigned, so overflow wraps where signed arithmetic would be undefined. With
// now_ms 5000, 3600 seconds give 3605000, and -1 second gives 4000.
std::int64_t expiry_after(std::int64_t now_ms, std::int64_t seconds) {
  const auto sum = static_cast<std::uint64_t>(now_ms) + static_cast<std::uint64_t>(seconds) * 1000U;
  return static_cast<std::int64_t>(sum);
}

void to_json(json::Json& j, const Stored& stored) {
  // Starts from an empty object, dropping whatever j held before.
  j = json::Json::object();
  j["server"] = stored.server;
  j["refreshToken"] = stored.refresh_token;
  j["userId"] = stored.user_id;
  j["deviceId"] = stored.device_id;
}

Stored drive_read(const json::Json& j, std::type_identity<Stored>) {
  json::Object o(j, "struct Stored");
  return Stored{o.req<std::string>("server"), o.req<std::string>("refreshToken"), o.req<std::string>("userId"),
                o.req<std::string>("deviceId")};
}

WebUser drive_read(const json::Json& j, std::type_identity<WebUser>) {
  json::Object o(j, "struct WebUser");
  return WebUser{o.req<std::string>("id")};
}

WebSession drive_read(const json::Json& j, std::type_identity<WebSession>) {
  json::Object o(j, "struct WebSession");
  // The nested user goes through the WebUser reader above, which takes just the id.
  return WebSession{o.req<std::string>("accessToken"), o.req<std::string>("refreshToken"),
                    o.req<std::int64_t>("expiresIn"), o.req<std::string>("deviceId"), o.req<WebUser>("user")};
}

}  // namespace drive::desktop
