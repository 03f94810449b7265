// SessionApi: the two calls the session manager makes to the API server,
// renewing the session and asking why a token was refused. The one real
// implementation runs the engine's one-shot calls (http::refresh_session,
// http::revocation); the seam exists so that a test can hold a renewal in
// flight. Implementations must accept calls from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/remote/account_records.h"

namespace drive::desktop {

class SessionApi {
 public:
  virtual ~SessionApi() = default;
  // POST /v1/auth/refresh with the refresh token and the version.
  virtual Result<ApiSession> refresh(std::string_view server, const std::string& refresh_token,
                                     const std::string& version) = 0;
  // The sign-out code behind a refused access token, if the server names one.
  virtual std::optional<std::string> revocation(std::string_view server, const std::string& access_token) = 0;

  // The engine's one-shot calls, each on a transport of its own.
  static std::shared_ptr<SessionApi> one_shot();
};

}  // namespace drive::desktop
