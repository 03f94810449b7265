// Session calls: renewing the session with the refresh token, confirming a
// device wipe's steps, asking why an access token was refused. They need no
// Credentials and never refresh or retry; each sends one request with a
// 30 s time-out over the given transport (the desktop passes a one-shot
// HttpTransport, tests an in-process one). `base` loses its trailing "/".
// Plain functions, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/core/transport.h"
#include "drive/remote/account_records.h"

namespace drive::api {

// POST {base}/v1/auth/refresh with {"appVersion"?, "refreshToken"}; no
// Authorization header. Non-2xx (401 included) is Error::Http from
// api::problem; an unreadable 2xx body Error::Serialization.
Result<ApiSession> refresh_session_with(Transport& transport, std::string_view base,
                                        const std::string& refresh_token,
                                        const std::optional<std::string>& app_version);

// POST {base}/v1/auth/device-wipe with {"refreshToken", "status"} ("acknowledged"
// when a wipe begins, "done" when local data is gone); the success body is
// ignored.
Status confirm_wipe_with(Transport& transport, std::string_view base,
                         const std::string& refresh_token, const std::string& status);

// GET {base}/v1/me with the bearer token: the sign-out code of a 401 whose
// code is "device_wipe", "device_revoked" or "account_suspended"; none in
// every other case (empty token: nothing is sent; transport failures are
// dropped).
std::optional<std::string> revocation_with(Transport& transport, std::string_view base,
                                           const std::string& token);

// True for the three codes that end a session without a refresh.
bool is_sign_out_code(std::string_view code);

}  // namespace drive::api
