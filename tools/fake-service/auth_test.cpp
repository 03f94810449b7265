/*
 * Sends requests to the fake service and checks the status and error code of each answer around
 * sessions: expiry, token rotation, sign-out, the confirmed wipe and access by role. Tests change
 * the service directly, by moving its clock or revoking a device, and then look at the effect
 * through the endpoints. The fixture supplies the service, a seeded account and the request
 * helpers.
 */
#include <chrono>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

using namespace std::chrono_literals;

class AuthTest : public ServiceTest {
 protected:
  Exchange refresh(const std::string& token) {
    return post("/v1/auth/refresh", json::Json{{"appVersion", "1.0.0"}, {"refreshToken", token}}, "");
  }
};

TEST_F(AuthTest, RefusedTokensAnswer401WithTheirCode) {
  EXPECT_EQ(get("/v1/me", "").code(), "unauthorized");
  EXPECT_EQ(get("/v1/me", "at_unknown").code(), "invalid_token");
  EXPECT_EQ(get("/v1/me").status, 200);
  // One second past the 3600 that a refresh reports as `expiresIn`, so the token accepted just
  // above is now refused as expired.
  service->advance_clock(3601s);
  Exchange expired = get("/v1/me");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "token_expired");
}

TEST_F(AuthTest, RefreshRotatesAndAReusedRefreshTokenRevokesTheSession) {
  Exchange first = refresh(seeded.tokens.refresh_token);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["user"]["id"], seeded.account.to_string());
  EXPECT_EQ(first.body["deviceId"], seeded.device.to_string());
  EXPECT_EQ(first.body["expiresIn"], 3600);
  std::string access = first.body["accessToken"];
  std::string next = first.body["refreshToken"];
  EXPECT_NE(next, seeded.tokens.refresh_token);
  // Shows that the new access token works before the reuse, so the 401 further down can only come
  // from the revocation.
  EXPECT_EQ(get("/v1/me", access).status, 200);

  Exchange reused = refresh(seeded.tokens.refresh_token);
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.code(), "refresh_token_reused");
  // The whole family is gone, the newest tokens included.
  EXPECT_EQ(get("/v1/me", access).status, 401);
  EXPECT_EQ(refresh(next).status, 401);
}

TEST_F(AuthTest, RefreshTokenExpiresAndMalformedBodyIsBadRequest) {
  EXPECT_EQ(post("/v1/auth/refresh", json::Json{{"token", "x"}}, "").status, 400);
  // Moves past the life of the refresh token. A token that was never used answers `invalid_grant`
  // here, which differs from the code for a reused one.
  service->advance_clock(std::chrono::hours(24 * 31));
  Exchange late = refresh(seeded.tokens.refresh_token);
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(late.code(), "invalid_grant");
}

TEST_F(AuthTest, SignOutCodesReachApiCallsAndRefresh) {
  struct Case {
    const char* code;
    // A plain function pointer is enough, since the lambdas below capture nothing and get all they
    // need as arguments.
    void (*apply)(FakeService&, const SeededAccount&);
  };
  const Case cases[] = {
      {"device_revoked", [](FakeService& s, const SeededAccount& a) { s.revoke_device(a.device); }},
      {"device_wipe", [](FakeService& s, const SeededAccount& a) { s.order_wipe(a.device); }},
      {"account_suspended", [](FakeService& s, const SeededAccount& a) { s.suspend_account(a.account); }},
  };
  for (const Case& c : cases) {
    // Each round signs out what it has just seeded and leaves the fixture's own account alone.
    SeededAccount other = service->seed("other@example.test");
    c.apply(*service, other);
    EXPECT_EQ(get("/v1/me", other.tokens.access_token).code(), c.code);
    EXPECT_EQ(refresh(other.tokens.refresh_token).code(), c.code);
  }
}

TEST_F(AuthTest, DeviceWipeIsConfirmedInTwoSteps) {
  // Authenticates with the refresh token in the body, which must go on working here after the wipe
  // has been ordered.
  auto confirm = [&](const std::string& status) {
    return post("/v1/auth/device-wipe", json::Json{{"refreshToken", seeded.tokens.refresh_token}, {"status", status}}, "");
  };
  EXPECT_EQ(confirm("acknowledged").code(), "no_wipe_ordered");
  service->order_wipe(seeded.device);
  // Only the two later steps are reported to the service; "started" is refused as a bad request
  // and the confirmation can still go on.
  EXPECT_EQ(confirm("started").status, 400);
  EXPECT_EQ(confirm("acknowledged").status, 204);
  EXPECT_EQ(service->wipe_state(seeded.device), WipeState::Acknowledged);
  EXPECT_EQ(confirm("done").status, 204);
  EXPECT_EQ(confirm("done").status, 204);  // a repeat after a lost answer
  EXPECT_EQ(service->wipe_state(seeded.device), WipeState::Done);
  // Finishing the wipe does not restore access: the device keeps getting the wipe code.
  EXPECT_EQ(get("/v1/me").code(), "device_wipe");
}

TEST_F(AuthTest, AccountListingsNameTheCurrentDeviceAndReachableDrives) {
  Exchange devices = get("/v1/me/devices");
  ASSERT_EQ(devices.status, 200);
  ASSERT_EQ(devices.body["items"].size(), 2u);
  // Counted because the check inside the loop would pass unnoticed if no device were marked as
  // current.
  int current = 0;
  for (const auto& d : devices.body["items"]) {
    if (d["current"].get<bool>()) {
      ++current;
      EXPECT_EQ(d["id"], seeded.device.to_string());
    }
  }
  EXPECT_EQ(current, 1);

  Exchange drives = get("/v1/namespaces");
  // This listing is a bare array, while the devices come wrapped in "items".
  ASSERT_EQ(drives.body.size(), 2u);
  for (const auto& d : drives.body) {
    EXPECT_EQ(d["organizationId"], seeded.organization.to_string());
    EXPECT_EQ(d["role"], "owner");
  }
  Exchange orgs = get("/v1/organizations");
  ASSERT_EQ(orgs.body.size(), 1u);
  EXPECT_EQ(orgs.body[0]["mfaEnrollmentRequired"], false);

  // Another account sees none of it.
  SeededAccount other = service->seed("other@example.test");
  // Answers 404 and not 403, so an outsider does not learn that the drive exists.
  EXPECT_EQ(get(drive_path(seeded.personal) + "/snapshot", other.tokens.access_token).status, 404);
}

TEST_F(AuthTest, ViewerReadsButCannotChange) {
  AccountId guest = service->add_account("guest@example.test", "Guest");
  Tokens tokens = service->sign_in(guest, service->add_device(guest, "Guest laptop"));
  // The role is granted after the sign-in, so it has to take effect for tokens already handed out.
  service->grant(seeded.team, guest, "viewer");
  EXPECT_EQ(get(drive_path(seeded.team) + "/snapshot", tokens.access_token).status, 200);
  // Carries the id, parent and name of a folder to create, so that the refusal turns on the role
  // and not on missing fields.
  json::Json body{{"id", NodeId().to_string()}, {"parentId", root_of(seeded.team).to_string()}, {"name", "x"}};
  Exchange refused = post(drive_path(seeded.team) + "/folders", body, tokens.access_token);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.code(), "forbidden");
}

}  // namespace
}  // namespace drive::fake::testing
