// The account calls and the session calls that work without credentials.
#include <gtest/gtest.h>

#include "drive/remote/session.h"
#include "remote_fixture.h"

namespace drive {
namespace {

using namespace drive::testing;

// Builds one device object. The name and current arguments are raw JSON pieces that bring their
// own leading comma, so a case can leave a member out or give it a value of the wrong type.
std::string device(const std::string& device_id, const std::string& name, const std::string& current) {
  return R"({"id":")" + device_id + R"(")" + name + current + "}";
}

TEST(Account, CurrentDeviceIsTheFirstFlaggedOne) {
  struct Case {
    std::string body;
    // No name means the call must succeed without finding a current device.
    std::optional<std::string> name;
  };
  // A flag that is missing or false does not make a device current. In the last case both "b" and
  // "c" are flagged, and "b" wins because it comes first in the list.
  const Case cases[] = {
      {R"({"items":[]})", std::nullopt},
      {"{\"items\":[" + device(kNode, R"(,"name":"a")", "") + "," +
           device(kOther, R"(,"name":"b")", R"(,"current":false)") + "]}",
       std::nullopt},
      {"{\"items\":[" + device(kNode, R"(,"name":"a")", "") + "," +
           device(kOther, R"(,"name":"b")", R"(,"current":true)") + "," +
           device(kParent, R"(,"name":"c")", R"(,"current":true)") + "]}",
       "b"},
  };
  for (const auto& k : cases) {
    Client c;
    c.transport->reply(200, k.body);
    auto r = c.remote.current_device();
    ASSERT_TRUE(r) << r.error();
    // There are two layers here: r tells whether the call worked, and the optional inside it
    // whether a device was flagged.
    EXPECT_EQ(r->has_value(), k.name.has_value()) << k.body;
    if (*r && k.name) {
      EXPECT_EQ((*r)->name, *k.name);
      EXPECT_TRUE((*r)->current);
    }
  }

  // Each of these must fail as a whole instead of reading as "no current device": a nameless
  // device, a null flag, and a list under the wrong key.
  const std::string bad[] = {
      // One device without a name spoils the list, even beside a current one.
      "{\"items\":[" + device(kNode, "", "") + "," +
          device(kOther, R"(,"name":"b")", R"(,"current":true)") + "]}",
      "{\"items\":[" + device(kNode, R"(,"name":"a")", R"(,"current":null)") + "]}",
      R"({"devices":[]})",
  };
  for (const auto& body : bad) {
    Client c;
    c.transport->reply(200, body);
    auto r = c.remote.current_device();
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << body;
  }
}

TEST(Account, NamespacesAndOrganizations) {
  Client c;
  const std::string drive_a = R"({"id":")" + kNs + R"(","kind":"team","name":"A","role":"owner","organizationId":")" + kOther + R"("})";
  // The unknown member "z" must be passed over, and the role "x" shows that roles are kept as
  // plain text and not checked against a list.
  const std::string drive_b = R"({"id":")" + kOther + R"(","kind":"personal","name":"B","role":"x","organizationId":")" + kOther + R"(","z":1})";
  // The replies are handed out in the order they are queued, so the namespaces have to be asked
  // for before the organizations.
  c.transport->reply(200, "[" + drive_a + "," + drive_b + "]")
      .reply(200, R"([{"id":")" + kOther + R"(","name":"Org"},{"id":")" + kNs +
                      R"(","name":"O2","mfaEnrollmentRequired":true}])");
  auto drives = c.remote.list_namespaces();
  ASSERT_TRUE(drives) << drives.error();
  ASSERT_EQ(drives->size(), 2u);
  // Comparing the whole struct covers every member, so two swapped fields would show up.
  EXPECT_EQ((*drives)[0], (ApiNamespace{ns(), "team", "A", "owner", id<OrganizationId>(kOther)}));
  EXPECT_EQ((*drives)[1].kind, "personal");
  auto orgs = c.remote.list_organizations();
  ASSERT_TRUE(orgs) << orgs.error();
  // "Org" came without the enrollment flag and must read as false, while "O2" sent true.
  EXPECT_EQ(*orgs, (std::vector<ApiOrganization>{{id<OrganizationId>(kOther), "Org", false},
                                                 {id<OrganizationId>(kNs), "O2", true}}));

  Client bad;
  // The first reply lacks organizationId, which is required. The second wraps its list in an
  // object, but organizations come as a bare array.
  bad.transport->reply(200, R"([{"id":")" + kNs + R"(","kind":"team","name":"A","role":"owner"}])")
      .reply(200, R"({"items":[]})");
  EXPECT_TRUE(bad.remote.list_namespaces().error().is(ErrorKind::Serialization));
  EXPECT_TRUE(bad.remote.list_organizations().error().is(ErrorKind::Serialization));
}

// A complete session answer. Its values match the ApiSession that the refresh test expects, so
// change both together.
const std::string kSession = R"({"accessToken":"at","refreshToken":"rt2","expiresIn":3600,"user":{"id":")" +
                             kOther + R"("},"deviceId":")" + kNode + R"("})";

// Checks the exact refresh request. The base URL ends in two slashes to show that they are
// trimmed, and the token holds quotes to show that it is escaped in the JSON body.
TEST(Session, RefreshSendsTheTokenWithoutAuthorization) {
  struct Case {
    // Without a version the appVersion member is left out of the body, not sent as null.
    std::optional<std::string> version;
    std::string body;
  };
  const Case cases[] = {
      {std::nullopt, R"({"refreshToken":"rt \"1\""})"},
      {"1.2.3", R"({"appVersion":"1.2.3","refreshToken":"rt \"1\""})"},
  };
  for (const auto& k : cases) {
    RecordingTransport t;
    t.reply(200, kSession);
    auto s = api::refresh_session_with(t, "https://api.test//", "rt \"1\"", k.version);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, (ApiSession{"at", "rt2", 3600, ApiUser{id<AccountId>(kOther)}, node().as<DeviceId>()}));
    ASSERT_EQ(t.count(), 1u);
    Request r = t.last();
    EXPECT_EQ(r.method, Method::Post);
    EXPECT_EQ(r.url, "https://api.test/v1/auth/refresh");
    EXPECT_EQ(r.body, k.body);
    // Comparing the full header list is what proves that no Authorization header goes out.
    EXPECT_EQ(header_lines(r), std::vector<std::string>{"Content-Type: application/json"});
    EXPECT_EQ(r.timeout, std::chrono::seconds(30));
  }
}

TEST(Session, RefreshFailuresAreReturnedAsIs) {
  struct Case {
    std::uint16_t status;
    std::string body;
    ErrorKind kind;
    // Compared for Http errors alone; the Serialization cases have no code to check.
    std::string code;
  };
  // A code sent by the server is kept, as with "device_revoked"; otherwise the status gives the
  // name, as with 426. The two 200 answers lack the user's id and the deviceId, so a success
  // status does not save an incomplete session.
  const Case cases[] = {
      {401, R"({"code":"device_revoked"})", ErrorKind::Http, "device_revoked"},
      {401, "", ErrorKind::Http, "unauthorized"},
      {426, "", ErrorKind::Http, "upgrade_required"},
      {200, R"({"accessToken":"at","refreshToken":"rt2","expiresIn":1,"user":{},"deviceId":")" + kNode + R"("})",
       ErrorKind::Serialization, ""},
      {200, R"({"accessToken":"at","refreshToken":"rt2","expiresIn":1,"user":{"id":")" + kOther + R"("}})",
       ErrorKind::Serialization, ""},
  };
  for (const auto& k : cases) {
    RecordingTransport t;
    t.reply(k.status, k.body);
    auto s = api::refresh_session_with(t, "https://api.test", "rt", "1.0");
    ASSERT_FALSE(s) << k.body;
    EXPECT_EQ(s.error().kind(), k.kind) << s.error();
    if (k.kind == ErrorKind::Http) {
      EXPECT_EQ(s.error().http()->code, k.code);
    }
    // One request per call: a failed refresh is not sent again.
    EXPECT_EQ(t.count(), 1u);
  }
  RecordingTransport down;
  down.fail(Error::offline("no route"));
  // A transport failure comes back unchanged, so a caller can tell being offline from being
  // refused.
  EXPECT_EQ(api::refresh_session_with(down, "b", "rt", {}).error(), Error::offline("no route"));
}

TEST(Session, WipeConfirmation) {
  RecordingTransport t;
  // The 204 shows that success needs no body. The 500 brings a detail but no code, so the code
  // must come from the status name.
  t.reply(204).reply(500, R"({"detail":"later"})");
  ASSERT_TRUE(api::confirm_wipe_with(t, "https://api.test/", "rt", "acknowledged"));
  auto failed = api::confirm_wipe_with(t, "https://api.test", "rt", "done");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().http()->code, "internal_server_error");
  EXPECT_EQ(failed.error().http()->detail, "later");

  auto sent = t.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, Method::Post);
  EXPECT_EQ(sent[0].url, "https://api.test/v1/auth/device-wipe");
  EXPECT_EQ(sent[0].body, R"({"refreshToken":"rt","status":"acknowledged"})");
  // The status text goes into the body as the caller gave it, both for the first call and the
  // failed one.
  EXPECT_EQ(sent[1].body, R"({"refreshToken":"rt","status":"done"})");
  EXPECT_EQ(header_lines(sent[0]), std::vector<std::string>{"Content-Type: application/json"});
  EXPECT_EQ(sent[0].timeout, std::chrono::seconds(30));
}

// A reason comes back when a 401 carries one of three codes. The same code with a 403, another
// code with a 401, a success and a failed transport all give no reason, so losing the network does
// not look like a revocation.
TEST(Session, RevocationReasons) {
  struct Case {
    std::optional<std::pair<std::uint16_t, std::string>> reply;  // none: transport fails
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {std::pair<std::uint16_t, std::string>{401, R"({"code":"account_suspended"})"}, "account_suspended"},
      {std::pair<std::uint16_t, std::string>{401, R"({"code":"device_wipe"})"}, "device_wipe"},
      {std::pair<std::uint16_t, std::string>{401, R"({"code":"device_revoked"})"}, "device_revoked"},
      {std::pair<std::uint16_t, std::string>{401, R"({"code":"expired"})"}, std::nullopt},
      {std::pair<std::uint16_t, std::string>{401, ""}, std::nullopt},
      {std::pair<std::uint16_t, std::string>{403, R"({"code":"device_revoked"})"}, std::nullopt},
      {std::pair<std::uint16_t, std::string>{200, "{}"}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) {
    RecordingTransport t;
    if (k.reply) t.reply(k.reply->first, k.reply->second); else t.fail(Error::offline("down"));
    EXPECT_EQ(api::revocation_with(t, "https://api.test/", "at"), k.reason);
    ASSERT_EQ(t.count(), 1u);
    Request r = t.last();
    EXPECT_EQ(r.method, Method::Get);
    EXPECT_EQ(r.url, "https://api.test/v1/me");
    // The access token travels in the header here, unlike the refresh token, which goes in the
    // body. A GET without a body has no Content-Type either.
    EXPECT_EQ(header_lines(r), std::vector<std::string>{"Authorization: Bearer at"});
    EXPECT_EQ(r.timeout, std::chrono::seconds(30));
  }
  RecordingTransport quiet;
  EXPECT_EQ(api::revocation_with(quiet, "https://api.test", ""), std::nullopt);
  // This call must end before it reaches the transport, which is why no reply was queued for it.
  EXPECT_EQ(quiet.count(), 0u);
}

}  // namespace
}  // namespace drive
