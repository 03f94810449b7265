/*
 * Runs the one-shot session calls against a loopback server whose handlers record what arrived,
 * then checks both the parsed results and the exact request text. A second test covers a server
 * that cannot be reached.
 */
#include "drive/http/session_calls.h"

#include <gtest/gtest.h>

#include "loopback.h"

namespace drive {
namespace {

// The one-shot wrappers reach the server over a real connection of their own.
TEST(SessionCalls, OneShotTransportsCarryEachCall) {
  // Declared before the server so that they outlive its thread, whose handlers write to them by
  // reference. Each is read only after the call that fills it has returned.
  std::string refresh_body, wipe_body, me_auth;
  testing::Loopback<> server([&](httplib::Server& s) {
    s.Post("/v1/auth/refresh", [&](const httplib::Request& req, httplib::Response& res) {
      refresh_body = req.body;
      res.set_content(
          R"({"accessToken":"a2","refreshToken":"r2","expiresIn":900,)"
          R"("user":{"id":"0190f3a2-7b1c-7def-8123-456789abcdef","email":"u@example.com"},)"
          R"("deviceId":"0190f3a2-7b1c-7def-8123-456789abcd00"})",
          "application/json");
    });
    s.Post("/v1/auth/device-wipe", [&](const httplib::Request& req, httplib::Response& res) {
      wipe_body = req.body;
      res.status = 204;
    });
    s.Get("/v1/me", [&](const httplib::Request& req, httplib::Response& res) {
      me_auth = req.get_header_value("Authorization");
      res.status = 401;
      res.set_content(R"({"code":"device_revoked"})", "application/json");
    });
  });
  // The base ends in a slash while the routes begin with one, so the calls match only if the two
  // are joined without doubling it.
  const std::string base = server.url("") + "/";

  auto session = http::refresh_session(base, "r1", std::string("1.2.3"));
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->access_token, "a2");
  EXPECT_EQ(refresh_body, R"({"appVersion":"1.2.3","refreshToken":"r1"})");

  ASSERT_TRUE(http::confirm_wipe(base, "r2", "acknowledged"));
  EXPECT_EQ(wipe_body, R"({"refreshToken":"r2","status":"acknowledged"})");

  // The code comes from the body of the 401 answer.
  EXPECT_EQ(http::revocation(base, "a2"), std::optional<std::string>("device_revoked"));
  EXPECT_EQ(me_auth, "Bearer a2");
}

TEST(SessionCalls, UnreachableServer) {
  const std::string base = "http://127.0.0.1:1";
  auto session = http::refresh_session(base, "r1", std::nullopt);
  ASSERT_FALSE(session);
  EXPECT_TRUE(session.error().is(ErrorKind::Offline)) << session.error();
  // With no error to return, an unreachable server reads as no revocation.
  EXPECT_EQ(http::revocation(base, "a"), std::nullopt);
}

}  // namespace
}  // namespace drive
