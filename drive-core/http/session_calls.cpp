/*
 * Runs single session calls for callers that hold no transport: each function makes its own
 * HttpTransport, lends it to the matching api function and drops it on return.
 */
#include "drive/http/session_calls.h"

#include "drive/http/http_transport.h"
#include "drive/remote/session.h"

namespace drive::http {

Result<ApiSession> refresh_session(std::string_view base, const std::string& refresh_token,
                                   const std::optional<std::string>& app_version) {
  DRIVE_ASSIGN(auto transport, HttpTransport::make());
  return api::refresh_session_with(transport, base, refresh_token, app_version);
}

Status confirm_wipe(std::string_view base, const std::string& refresh_token, const std::string& status) {
  DRIVE_ASSIGN(auto transport, HttpTransport::make());
  return api::confirm_wipe_with(transport, base, refresh_token, status);
}

std::optional<std::string> revocation(std::string_view base, const std::string& token) {
  auto transport = HttpTransport::make();
  // Failure to make a transport also gives nullopt, so nullopt does not prove that the token still
  // works.
  if (!transport) return std::nullopt;
  return api::revocation_with(*transport, base, token);
}

}  // namespace drive::http
