// The downloader's requests: bodies, statuses, and the redirect rule.
#include "update/update_fixture.h"

#include "update/fetch.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;

class Fetch : public testing::UpdateRig {
 protected:
  std::string at(const std::string& path) const { return service->address() + path; }
  Result<Fetched> get(const std::string& path) { return fetch(at(path), std::chrono::seconds(60)); }
};

TEST_F(Fetch, HoldsTheBodyAndTheStatus) {
  service->put_package("p", std::string(3 << 20, 'z'));
  auto got = get("/v1/desktop/packages/p");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body.size(), 3u << 20);
  auto missing = get("/v1/desktop/packages/none");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  auto none = get("/v1/desktop/update");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->status, 204);
}

TEST_F(Fetch, RedirectTargetsMustBeSecureThemselves) {
  service->put_package("p", "package bytes");
  const std::string local = service->address();
  const std::string port = std::to_string(service->port());
  struct Case {
    std::string location;
    bool followed;
    std::string named;  // scheme and host in the failure text
  };
  const std::vector<Case> cases = {
      {local + "/v1/desktop/packages/p", true, ""},
      {"/v1/desktop/packages/p", true, ""},  // relative to the answering address
      {"http://localhost:" + port + "/v1/desktop/packages/p", true, ""},
      {"http://example.test/v1/desktop/packages/p?install=secret-id", false, "http://example.test"},
      {"http://127.0.0.2:" + port + "/p?install=secret-id", false, "http://127.0.0.2"},
      {"ftp://example.test/p?install=secret-id", false, "ftp://example.test"},
      {"file:///etc/passwd?install=secret-id", false, "file://"},
      {"gopher://localhost/p?install=secret-id", false, "gopher://localhost"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = "r" + std::to_string(i);
    service->set_redirect(name, c.location, i % 2 == 0 ? 302 : 307);
    auto got = get("/v1/desktop/redirect/" + name + "?install=secret-id");
    if (c.followed) {
      ASSERT_TRUE(got.ok()) << c.location << ": " << got.error();
      EXPECT_EQ(got->body, "package bytes") << c.location;
    } else {
      ASSERT_FALSE(got.ok()) << c.location;
      const std::string text = got.error().text();
      EXPECT_NE(text.find(c.named), std::string::npos) << text;
      EXPECT_EQ(text.find("secret-id"), std::string::npos) << text;
      EXPECT_EQ(text.find("/p"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Package), 3u) << "refused targets are never asked";
}

TEST_F(Fetch, FiveRedirectsAtMost) {
  service->put_package("p", "package bytes");
  // A chain of hops h0 → h1 → ... → h5 → the package.
  for (int i = 0; i < 6; ++i)
    service->set_redirect("h" + std::to_string(i),
                          i == 5 ? "/v1/desktop/packages/p" : "/v1/desktop/redirect/h" + std::to_string(i + 1));
  auto five = get("/v1/desktop/redirect/h1");
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->body, "package bytes");
  auto six = get("/v1/desktop/redirect/h0");
  ASSERT_FALSE(six.ok());
  EXPECT_NE(six.error().text().find("too many redirects"), std::string::npos);
  service->set_redirect("loop", "/v1/desktop/redirect/loop");
  EXPECT_FALSE(get("/v1/desktop/redirect/loop").ok());
}

TEST_F(Fetch, AnInsecureStartIsRefusedAndAnUnreachableHostFails) {
  auto refused = fetch("http://example.test/x?install=secret-id", std::chrono::seconds(5));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "refused to fetch from http://example.test");
  auto dead = fetch("http://127.0.0.1:1/x?install=secret-id", std::chrono::seconds(5));
  ASSERT_FALSE(dead.ok());
  EXPECT_EQ(dead.error().text().find("secret-id"), std::string::npos) << dead.error().text();
}

}  // namespace
}  // namespace drive::update
