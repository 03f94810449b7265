// The authorised exchange every API call runs: token, one send, and on 401
// either an immediate sign-out or one refresh and one resend.
#include <gtest/gtest.h>

#include "drive/core/http_error.h"
#include "remote_fixture.h"

namespace drive {
namespace {

using testing::Client;
using testing::header_lines;
using testing::node_body;

// Runs HttpRemote calls against a scripted transport and canned credentials, then checks the
// result, the number of requests sent and the number of refreshes. Replies are queued before the
// call and used up in order, so the first answers the first send and the second the resend. A
// fresh Client starts on tok-1 and gets tok-2 from its refresh, which lets the header checks tell
// the two sends apart. Here one 401 is queued per code, and the call must stop there.
TEST(Exchange, SignOutCodesEndTheCallWithoutRefresh) {
  for (const char* code : {"device_wipe", "device_revoked", "account_suspended"}) {
    Client c;
    c.transport->reply(401, std::string(R"({"code":")") + code + R"("})");
    auto r = c.remote.get_node(testing::ns(), testing::node());
    ASSERT_FALSE(r) << code;
    EXPECT_EQ(r.error(), Error::signed_out(code));
    EXPECT_EQ(r.error().to_string(), std::string("signed out: ") + code);
    EXPECT_EQ(c.transport->count(), 1u) << code;
    EXPECT_EQ(c.credentials->refreshes(), 0u) << code;
  }
}

// Covers 401 answers that carry no sign-out code, whether the body is empty, names another code or
// is not JSON. Two requests must go out in each case, whatever the second answer says.
TEST(Exchange, OtherUnauthorizedRefreshesOnceAndResends) {
  struct Case {
    const char* first_body;
    std::uint16_t second_status;
    std::string second_body;
    // Empty: success expected.
    std::optional<Error> expected;
  };
  const Case cases[] = {
      {"", 200, node_body(), std::nullopt},
      {R"({"code":"token_expired"})", 200, node_body(), std::nullopt},
      // Sign-out codes only count on the first answer; a second 401 is a
      // sign-out with whatever code it carries.
      {"", 401, "", Error::signed_out("unauthorized")},
      {"", 401, R"({"code":"device_revoked"})", Error::signed_out("device_revoked")},
      {"", 401, R"({"code":"expired"})", Error::signed_out("expired")},
      {"not json", 404, "", api::problem(404, "")},
      {"", 404, R"({"code":"no_node","detail":"d"})", api::problem(404, R"({"code":"no_node","detail":"d"})")},
  };
  for (const auto& k : cases) {
    Client c;
    c.transport->reply(401, k.first_body).reply(k.second_status, k.second_body);
    auto r = c.remote.get_node(testing::ns(), testing::node());
    SCOPED_TRACE(std::string(k.first_body) + " / " + std::to_string(k.second_status) + " " +
                 k.second_body);
    if (k.expected) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *k.expected);
    } else {
      ASSERT_TRUE(r) << r.error();
    }
    auto sent = c.transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    // A single entry shows both that refresh ran once and that it was given the refused token.
    // Where the resend also gets 401, a second refresh would add tok-2 here.
    EXPECT_EQ(c.credentials->rejected(), std::vector<std::string>{"tok-1"});
    EXPECT_EQ(header_lines(sent[0]), std::vector<std::string>{"Authorization: Bearer tok-1"});
    EXPECT_EQ(header_lines(sent[1]), std::vector<std::string>{"Authorization: Bearer tok-2"});
    EXPECT_EQ(sent[0].url, sent[1].url);
  }
}

// The exchange builds its request anew for the resend, so everything except the token has to come
// out the same.
TEST(Exchange, ResendCarriesTheSameBodyAndTimeout) {
  Client c;
  c.transport->reply(401).reply(200, node_body());
  NodeUpdate update{7, "b.txt", std::nullopt};
  ASSERT_TRUE(c.remote.update_node(testing::ns(), testing::node(), update));
  auto sent = c.transport->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, sent[1].body);
  EXPECT_EQ(sent[1].method, Method::Patch);
  // Content-Type comes first because the JSON body is set while building and the bearer token is
  // added afterwards.
  EXPECT_EQ(header_lines(sent[1]),
            (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer tok-2"}));

  Client poll;
  poll.transport->reply(401).reply(200, R"({"cursor":1,"changed":false})");
  ASSERT_TRUE(poll.remote.wait_for_changes(testing::ns(), 0, 30));
  // The wait of 30 seconds plus the 60 seconds of margin gives 90 on both sends.
  for (const auto& r : poll.transport->sent()) EXPECT_EQ(r.timeout, std::chrono::seconds(90));
}

// Each block breaks one stage in turn: reading the token, the first send, the refresh and the
// resend. The send count shows how far the call got: 0, 1, 1 and 2.
TEST(Exchange, FailuresOfTokenTransportAndRefreshPassUnchanged) {
  {
    Client c;
    c.credentials->fail_with(Error::signed_out("signed_out"));
    auto r = c.remote.list_namespaces();
    EXPECT_EQ(r.error(), Error::signed_out("signed_out"));
    EXPECT_EQ(c.transport->count(), 0u);
  }
  {
    Client c;
    c.transport->fail(Error::offline("no route"));
    EXPECT_EQ(c.remote.list_namespaces().error(), Error::offline("no route"));
    EXPECT_EQ(c.transport->count(), 1u);
  }
  {
    Client c;
    c.credentials->refresh_error(Error::offline("refresh unreachable"));
    c.transport->reply(401);
    EXPECT_EQ(c.remote.list_namespaces().error(), Error::offline("refresh unreachable"));
    EXPECT_EQ(c.transport->count(), 1u);
  }
  {
    Client c;
    c.transport->reply(401).fail(Error::offline("dropped"));
    EXPECT_EQ(c.remote.list_namespaces().error(), Error::offline("dropped"));
    EXPECT_EQ(c.transport->count(), 2u);
  }
}

TEST(Exchange, NoStatusIsRetried) {
  const std::uint16_t statuses[] = {429, 500, 503, 403};
  for (std::uint16_t status : statuses) {
    Client c;
    // The queued 200 would turn a retry into a success with two sends, so a retry cannot go
    // unnoticed.
    c.transport->reply(status).reply(200, "[]");
    auto r = c.remote.list_namespaces();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().http()->status, status);
    EXPECT_EQ(c.transport->count(), 1u);
    EXPECT_EQ(c.credentials->refreshes(), 0u);
  }
}

TEST(Exchange, BodyThatCannotBeWrittenSendsNothing) {
  Client c;
  c.transport->reply(200, node_body());
  // The byte 0xff cannot occur in UTF-8, so encoding the JSON body fails inside the request
  // builder, before the transport is reached.
  auto r = c.remote.create_folder(testing::ns(), NewFolder{testing::node(), testing::node(), "bad \xff name"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << r.error();
  EXPECT_EQ(c.transport->count(), 0u);
}

TEST(Exchange, BaseLosesEveryTrailingSlash) {
  // A base made of slashes alone trims to nothing, which leaves the bare path as the url.
  const std::pair<std::string, std::string> cases[] = {
      {"https://api.test", "https://api.test/v1/namespaces"},
      {"https://api.test/", "https://api.test/v1/namespaces"},
      {"https://api.test//", "https://api.test/v1/namespaces"},
      {"https://api.test/base///", "https://api.test/base/v1/namespaces"},
      {"///", "/v1/namespaces"},
  };
  for (const auto& [base, url] : cases) {
    Client c(base);
    c.transport->reply(200, "[]");
    ASSERT_TRUE(c.remote.list_namespaces());
    EXPECT_EQ(c.transport->last().url, url) << base;
  }
}

}  // namespace
}  // namespace drive
