/*
 * Implements SessionApi by passing its calls straight on to the HTTP session functions, with no
 * state kept between them; the class is private here and is reached through the one_shot()
 * factory.
 */
#include "desktop/session/session_api.h"

#include "drive/http/session_calls.h"

namespace drive::desktop {
namespace {

class OneShot : public SessionApi {
 public:
  Result<ApiSession> refresh(std::string_view server, const std::string& refresh_token,
                             const std::string& version) override {
    return http::refresh_session(server, refresh_token, version);
  }
  std::optional<std::string> revocation(std::string_view server, const std::string& access_token) override {
    return http::revocation(server, access_token);
  }
};

}  // namespace

std::shared_ptr<SessionApi> SessionApi::one_shot() { return std::make_shared<OneShot>(); }

}  // namespace drive::desktop
