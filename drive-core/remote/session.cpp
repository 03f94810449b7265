/*
 * Makes the session calls that carry their own token: trading a refresh token for a new session,
 * confirming a device wipe, and asking whether a token was revoked. The two posts go through one
 * helper, and every request gets the same 30-second timeout. Nothing is kept between calls, so the
 * caller passes transport, base and token each time.
 */
#include "drive/remote/session.h"

#include <chrono>

#include "drive/core/http_error.h"
#include "drive/remote/api_frame.h"

namespace drive::api {

namespace {

constexpr std::chrono::seconds kSessionTimeout{30};

Result<Response> post(Transport& transport, std::string_view base, std::string_view path,
                      const json::Json& body) {
  Request request = Request::make(Method::Post, trim_base(base) + std::string(path));
  DRIVE_TRY(request.json(body));
  request.timeout = kSessionTimeout;
  return transport.send(std::move(request));
}

}  // namespace

// The match is exact. The classifier's sign_out_reason knows the same three codes, so a new one
// must be added in both places.
bool is_sign_out_code(std::string_view code) {
  return code == "device_wipe" || code == "device_revoked" || code == "account_suspended";
}

Result<ApiSession> refresh_session_with(Transport& transport, std::string_view base,
                                        const std::string& refresh_token,
                                        const std::optional<std::string>& app_version) {
  // A free object: keys in ascending order.
  json::Json body = json::Json::object();
  if (app_version) body["appVersion"] = *app_version;
  body["refreshToken"] = refresh_token;
  DRIVE_ASSIGN(Response response, post(transport, base, "/v1/auth/refresh", body));
  return json<ApiSession>(std::move(response));
}

Status confirm_wipe_with(Transport& transport, std::string_view base,
                         const std::string& refresh_token, const std::string& status) {
  json::Json body = json::Json::object();
  body["refreshToken"] = refresh_token;
  body["status"] = status;
  DRIVE_ASSIGN(Response response, post(transport, base, "/v1/auth/device-wipe", body));
  // DRIVE_ASSIGN returns early only when no response came; a refusal by the service is still a
  // response and becomes an error here.
  if (!is_success(response.status)) return problem(response.status, response.body);
  return {};
}

std::optional<std::string> revocation_with(Transport& transport, std::string_view base,
                                           const std::string& token) {
  if (token.empty()) return std::nullopt;
  Request request = Request::make(Method::Get, trim_base(base) + "/v1/me");
  request.bearer(token);
  request.timeout = kSessionTimeout;
  auto response = transport.send(std::move(request));
  // A failed send, a 200 and a 503 all end here, so nullopt means no revocation was shown, not
  // that the token works.
  if (!response || response->status != 401) return std::nullopt;
  Error e = problem(401, response->body);
  if (!is_sign_out_code(e.http()->code)) return std::nullopt;
  return e.http()->code;
}

}  // namespace drive::api
