/*
 * Tests the shared answer and URL helpers directly on statuses, bodies and text, with no client or
 * transport involved. Most tests run a table through one loop and print the status or body on
 * failure to show which row broke. Together they fix the order in which an error code is chosen,
 * the range of statuses that count as success, and what an error message may reveal.
 */
#include "drive/remote/api_frame.h"

#include <gtest/gtest.h>

#include "drive/core/http_error.h"
#include "drive/remote/block_records.h"
#include "remote_fixture.h"

namespace drive {
namespace {

using testing::kNode;
using testing::node_body;

TEST(StatusNames, NamesExactlyTheTwentyStatuses) {
  const std::pair<std::uint16_t, const char*> table[] = {
      {400, "bad_request"},        {401, "unauthorized"},
      {402, "payment_required"},   {403, "forbidden"},
      {404, "not_found"},          {408, "request_timeout"},
      {409, "conflict"},           {410, "gone"},
      {412, "precondition_failed"}, {413, "payload_too_large"},
      {415, "unsupported_media_type"}, {422, "unprocessable_entity"},
      {423, "locked"},             {426, "upgrade_required"},
      {429, "too_many_requests"},  {500, "internal_server_error"},
      {502, "bad_gateway"},        {503, "service_unavailable"},
      {504, "gateway_timeout"},    {507, "insufficient_storage"},
  };
  int named = 0;
  // The counter is wider than the status because a 16-bit one would wrap from 65535 to 0 and never
  // leave the loop. Trying each value shows that nothing outside the table has a name.
  for (std::uint32_t s = 0; s <= 65535; ++s) {
    if (api::status_name(static_cast<std::uint16_t>(s))) ++named;
  }
  EXPECT_EQ(named, 20);
  for (const auto& [status, name] : table) EXPECT_EQ(api::status_name(status), name) << status;
}

TEST(Problem, MapsStatusAndBodyToHttpError) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string code;
    std::string detail;
  };
  // A usable code in the body beats the status name, even for a status like 600 that has none.
  // Null members count as absent, and unknown members such as "extra" do no harm.
  const Case cases[] = {
      {404, "", "not_found", ""},
      {404, R"({"code":"","detail":"no such node"})", "not_found", "no such node"},
      {404, R"({"code":"gone_for_good"})", "gone_for_good", ""},
      {405, "", "error", ""},
      {302, "", "error", ""},
      {200, "", "error", ""},
      {600, R"({"code":"odd"})", "odd", ""},
      {409, R"({"code":null,"detail":null})", "conflict", ""},
      // Unreadable bodies count as empty, whatever they hold.
      {429, "slow down", "too_many_requests", ""},
      {429, "[1,2]", "too_many_requests", ""},
      {400, R"({"code":7,"detail":"x"})", "bad_request", ""},
      {400, R"({"code":"a","code":"b"})", "bad_request", ""},
      {400, R"({"code":"a","current":{"id":"nope"}})", "bad_request", ""},
      {500, R"({"code":"boom","extra":{"x":[1]}})", "boom", ""},
  };
  for (const auto& c : cases) {
    Error e = api::problem(c.status, c.body);
    ASSERT_TRUE(e.is(ErrorKind::Http)) << c.body;
    EXPECT_EQ(e.http()->status, c.status) << c.body;
    EXPECT_EQ(e.http()->code, c.code) << c.status << " " << c.body;
    EXPECT_EQ(e.http()->detail, c.detail) << c.body;
    // This includes the row whose "current" has a malformed id: it must not yield a half-read
    // node.
    EXPECT_FALSE(e.http()->current) << c.body;
  }
}

TEST(Problem, CarriesTheCurrentNodeConverted) {
  Error e = api::problem(409, R"({"code":"stale","current":)" + node_body() + "}");
  ASSERT_TRUE(e.http()->current);
  EXPECT_EQ(e.http()->current->node.id.to_string(), kNode);
  // The size comes from the fixture's node_body(), so the two have to agree.
  EXPECT_EQ(e.http()->current->size, 5);
  EXPECT_EQ(e.http()->code, "stale");

  // A null "current" is the same as none.
  EXPECT_FALSE(api::problem(409, R"({"current":null})").http()->current);
}

TEST(SuccessDecoder, ReadsTwoHundredsAndMapsTheRest) {
  // Status 201 shows that the decoder takes more than a plain 200.
  auto plan = api::json<OpenConflict>(Response{201, R"({"originalId":")" + testing::kNode +
                                                          R"(","copy":{"id":")" + testing::kOther +
                                                          R"("}})"});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->copy_id.to_string(), testing::kOther);

  // The status says success, so these must fail as Serialization and not as Http. The last body
  // has the right shape but ids that do not parse.
  for (const char* body : {"", "{", "null", "[]", R"({"originalId":"x","copy":{"id":"y"}})"}) {
    auto r = api::json<OpenConflict>(Response{200, body});
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << body;
  }
  // 300 is the first status past the success range. It has no name in the table and the body has
  // no code, which leaves "error".
  auto refused = api::json<OpenConflict>(Response{300, "{}"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().http()->code, "error");
}

TEST(SuccessDecoder, ParseFailuresNeverQuoteTheBody) {
  // Refresh answers carry tokens; a broken one must not leak into messages.
  const char* bodies[] = {
      R"({"accessToken":"sekrit-123","refreshToken":"sekrit-456")",
      R"({"accessToken":"sekrit-123" "refreshToken":"sekrit-456"})",
      R"({"accessToken":"sekrit-123"}garbage-sekrit)",
  };
  // The bodies break in three ways: a missing closing brace, a missing comma, and text after the
  // object.
  for (const char* body : bodies) {
    auto r = api::json<ApiSession>(Response{200, body});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
    EXPECT_EQ(r.error().to_string().find("sekrit"), std::string::npos) << r.error();
    // The message must still say at which byte parsing failed, so that it stays useful without the
    // text.
    EXPECT_NE(r.error().to_string().find("byte"), std::string::npos) << r.error();
  }
}

TEST(UrlEncode, KeepsUnreservedBytesAndEscapesTheRest) {
  // Escaping works byte by byte, so a two-byte UTF-8 letter gives two escapes, and a space becomes
  // %20, not a plus. The last input needs its explicit length, as the zero byte would otherwise
  // end the string.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"aZ09-._~", "aZ09-._~"},
      {"p q/r", "p%20q%2Fr"},
      {"\xC3\xBC", "%C3%BC"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(api::urlencode(in), out) << in;
}

}  // namespace
}  // namespace drive
