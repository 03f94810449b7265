// The session's records.
//
// Stored: the persisted session, the secret the vault keeps. Compact JSON,
// no white space, no trailing newline, four strings in this order:
//   {"server":"…","refreshToken":"…","userId":"…","deviceId":"…"}
// Reading takes any member order and ignores unknown members; a missing
// member, a member that is not a string and a member given twice all fail.
// The access token and its expiry are never persisted.
//
// WebSession: what the page hands over with "session_store":
//   {"accessToken", "refreshToken", "expiresIn": signed 64-bit integer
//    seconds (a fraction or a larger number is refused), "deviceId",
//    "user": {"id"}}; unknown members are ignored, every member is required.
//
// Tokens: the live session, in memory only.
//
// None of them has a stream or format operator, and no error text carries
// their content (the strict JSON layer never quotes a body). Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "drive/core/json.h"

namespace drive::desktop {

struct Stored {
  std::string server;
  std::string refresh_token;
  std::string user_id;
  std::string device_id;
  friend bool operator==(const Stored&, const Stored&) = default;
};

struct WebUser {
  std::string id;
};

struct WebSession {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::string device_id;
  WebUser user;
};

struct Tokens {
  std::string server;  // always the manager's API base URL
  std::string refresh_token;
  std::string user_id;
  std::string device_id;
  std::string access_token;   // empty: none known yet
  std::int64_t expires_at = 0;  // ms since the Unix epoch; 0: unknown

  Stored stored() const { return Stored{server, refresh_token, user_id, device_id}; }
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

// now + seconds × 1000 in unsigned 64-bit arithmetic, cast back: a wild
// "expiresIn" wraps instead of overflowing.
std::int64_t expiry_after(std::int64_t now_ms, std::int64_t seconds);

void to_json(json::Json& j, const Stored& stored);
Stored drive_read(const json::Json& j, std::type_identity<Stored>);
WebUser drive_read(const json::Json& j, std::type_identity<WebUser>);
WebSession drive_read(const json::Json& j, std::type_identity<WebSession>);

}  // namespace drive::desktop
