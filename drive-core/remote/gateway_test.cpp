// Block transfers go to the gateway named by the plan or manifest, with its
// transfer token and never with the API credentials.
#include <gtest/gtest.h>

#include "remote_fixture.h"

namespace drive {
namespace {

using namespace drive::testing;

// Exercises get_block and put_block, which skip the token and refresh steps of the API exchange
// and send one request with the token held in the BlockGateway. The tests queue transport replies,
// then check the url, headers, error kind or send count. Block urls end in this path, built from
// the fixture's namespace and hash.
const std::string kBlockPath = "/v1/blocks/" + kNs + "/" + kHash;

TEST(Gateway, GetAndPutSendTheTransferToken) {
  Client c;
  c.credentials->fail_with(Error::signed_out("signed_out"));  // never asked
  // The length is given because the data starts with a zero byte, at which the plain C string
  // constructor would stop and leave an empty string.
  const std::string bytes("\0\x01\xffzz", 5);
  c.transport->reply(200, bytes).reply(201, "ignored");

  auto got = c.remote.get_block(BlockGateway{"https://gw.test//", "xfer"}, ns(), hash());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, bytes);
  ASSERT_TRUE(c.remote.put_block(BlockGateway{"http://gw.test/base", ""}, ns(), hash(), bytes));

  auto sent = c.transport->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, Method::Get);
  EXPECT_EQ(sent[0].url, "https://gw.test" + kBlockPath);
  EXPECT_FALSE(sent[0].body);
  EXPECT_EQ(header_lines(sent[0]), std::vector<std::string>{"Authorization: Bearer xfer"});
  // get_block sets no timeout of its own, so 120 seconds is what Request::make leaves in place.
  EXPECT_EQ(sent[0].timeout, std::chrono::seconds(120));

  EXPECT_EQ(sent[1].method, Method::Put);
  EXPECT_EQ(sent[1].url, "http://gw.test/base" + kBlockPath);
  EXPECT_EQ(sent[1].body, bytes);
  // An absent transfer token still sends the header, empty.
  EXPECT_EQ(header_lines(sent[1]), (std::vector<std::string>{
                                       "Content-Type: application/octet-stream", "Authorization: Bearer "}));
}

TEST(Gateway, RefusalsAreHttpErrorsAndNeverRefresh) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string code;
  };
  // An empty body gets its code from the status, as 401 gives unauthorized. Even device_revoked
  // stays an Http error here, since the gateway path does not look for sign-out codes.
  const Case cases[] = {
      {401, "", "unauthorized"},
      {401, R"({"code":"device_revoked"})", "device_revoked"},
      {404, "", "not_found"},
      {403, R"({"code":"token_expired"})", "token_expired"},
  };
  for (const auto& k : cases) {
    for (bool upload : {false, true}) {
      Client c;
      c.transport->reply(k.status, k.body);
      BlockGateway gw{"https://gw.test", "xfer"};
      // A default Status is a success, so a download that wrongly succeeds leaves it untouched and
      // fails the check below.
      Status s;
      if (upload) {
        s = c.remote.put_block(gw, ns(), hash(), "data");
      } else if (auto got = c.remote.get_block(gw, ns(), hash()); !got) {
        s = got.take_error();
      }
      SCOPED_TRACE(std::to_string(k.status) + (upload ? " put" : " get"));
      ASSERT_FALSE(s);
      ASSERT_TRUE(s.error().is(ErrorKind::Http)) << s.error();
      EXPECT_EQ(s.error().http()->status, k.status);
      EXPECT_EQ(s.error().http()->code, k.code);
      EXPECT_EQ(c.credentials->refreshes(), 0u);
    }
  }
}

TEST(Gateway, RefusesUrlsThatAreNotWebUrls) {
  for (const char* url : {"file:///etc/passwd", "ftp://gw.test", "gw.test", "", "httpx://gw",
                          "javascript:alert(1)"}) {
    Client c;
    // One reply is ready for each call, so a url that slipped through would succeed and show up in
    // the count.
    c.transport->reply(200, "x").reply(200, "x");
    BlockGateway gw{url, "xfer"};
    auto got = c.remote.get_block(gw, ns(), hash());
    ASSERT_FALSE(got) << url;
    EXPECT_TRUE(got.error().is(ErrorKind::Offline)) << url;
    auto put = c.remote.put_block(gw, ns(), hash(), "x");
    ASSERT_FALSE(put) << url;
    EXPECT_TRUE(put.error().is(ErrorKind::Offline)) << url;
    EXPECT_EQ(c.transport->count(), 0u) << url;
  }
  Client c;
  c.transport->reply(200, "x");
  // The scheme is compared without regard to case.
  EXPECT_TRUE(c.remote.get_block(BlockGateway{"HTTPS://GW.test", ""}, ns(), hash()));
}

TEST(Gateway, TransportFailuresPassUnchanged) {
  Client c;
  c.transport->fail(Error::offline("block read interrupted"));
  auto got = c.remote.get_block(BlockGateway{"https://gw.test", "t"}, ns(), hash());
  EXPECT_EQ(got.error(), Error::offline("block read interrupted"));
}

}  // namespace
}  // namespace drive
