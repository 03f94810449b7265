// The downloader's requests: bodies, statuses, the caps, and the redirect
// rule.
#include "update/update_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "update/fetch.h"
#include "desktop/update/package_file.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;

class Fetch : public testing::UpdateRig {
 protected:
  std::string at(const std::string& path) const { return service->address() + path; }
  Result<Fetched> get(const std::string& path, std::size_t cap = Updater::kPackageCap) {
    return fetch(at(path), std::chrono::seconds(60), cap);
  }
};

// An HTTP server on 127.0.0.2, an address the rule refuses: it answers
// every request with "recorded" and counts the requests.
class Recorder {
 public:
  // Binds to port 0, so the kernel picks a free one, and getsockname reads it back for url. The
  // listening socket is ready before the thread starts, so a connection made right after
  // construction is queued and not refused.
  Recorder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the request head, which may arrive in several
        // pieces; a request counts even when the peer closes early.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::read(client, buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        ++requests_;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nrecorded";
        (void)!::write(client, answer.data(), answer.size());
        ::close(client);
      }
    });
  }
  // The thread sits in accept, and shutdown on the listening socket makes that call fail, which
  // ends its loop. Closing comes after the join so that the thread cannot use a descriptor number
  // that has been given to something else.
  ~Recorder() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.2:" + std::to_string(port_) + path; }
  int requests() const { return requests_.load(); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST_F(Fetch, HoldsTheBodyAndTheStatus) {
  service->put_package("p", std::string(3 << 20, 'z'));
  auto got = get("/v1/desktop/packages/p");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body.size(), 3u << 20);
  // A 404 or a 204 is a result with its status and not an error: the fetch fails on transport,
  // refusal, size or file trouble, and judging the status is left to the caller.
  auto missing = get("/v1/desktop/packages/none");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  auto none = get("/v1/desktop/update");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->status, 204);
}

TEST_F(Fetch, BodiesAreCappedInMemoryAndInAFile) {
  service->put_package("p", std::string(3 << 20, 'z'));
  // A body of exactly the cap, 3 << 20 or 3145728 bytes, passes; one byte less of cap fails, and
  // the text names that cap, 3145727.
  EXPECT_TRUE(get("/v1/desktop/packages/p", 3u << 20).ok());
  auto over = get("/v1/desktop/packages/p", (3u << 20) - 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(),
            "the update answer from http://127.0.0.1 is larger than " + std::to_string((3u << 20) - 1) + " bytes");

  auto file = PackageFile::create(tmp.path() / "update");
  ASSERT_TRUE(file.ok()) << file.error();
  auto written = fetch_to(file->fd(), at("/v1/desktop/packages/p"), std::chrono::seconds(60), 3u << 20);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(written->body.empty());
  ASSERT_TRUE(file->close());
  EXPECT_EQ(fs::file_size(file->path()), 3u << 20);
  auto again = PackageFile::create(tmp.path() / "update");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(fetch_to(again->fd(), at("/v1/desktop/packages/p"), std::chrono::seconds(60), 1u << 20).ok());
  // The path is copied first because the move assignment below gives again the other file, and its
  // old path could no longer be asked for.
  const fs::path dropped = again->path();
  *again = std::move(*file);
  EXPECT_FALSE(fs::exists(dropped)) << "a dropped download is removed";
}

TEST_F(Fetch, RedirectTargetsMustBeSecureThemselves) {
  service->put_package("p", "package bytes");
  Recorder recorder;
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
      // Refused although it answers.
      {recorder.url("/p?install=secret-id"), false, "http://127.0.0.2"},
      {"ftp://example.test/p?install=secret-id", false, "ftp://example.test"},
      {"file:///etc/passwd?install=secret-id", false, "file://"},
      {"gopher://localhost/p?install=secret-id", false, "gopher://localhost"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = "r" + std::to_string(i);
    // Even rows answer 302 and odd ones 307, so both kinds of redirect occur among the followed
    // and the refused targets.
    service->set_redirect(name, c.location, i % 2 == 0 ? 302 : 307);
    auto got = get("/v1/desktop/redirect/" + name + "?install=secret-id");
    if (c.followed) {
      ASSERT_TRUE(got.ok()) << c.location << ": " << got.error();
      EXPECT_EQ(got->body, "package bytes") << c.location;
    } else {
      ASSERT_FALSE(got.ok()) << c.location;
      const std::string text = got.error().text();
      EXPECT_EQ(text, "refused to fetch from " + c.named) << c.location;
      // The first request carries the same id in its query, so its absence covers the address
      // asked for and the target alike.
      EXPECT_EQ(text.find("secret-id"), std::string::npos) << text;
      EXPECT_EQ(text.find("/p"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Package), 3u) << "refused targets are never asked";
  // The recorder would answer if asked, so zero requests shows that the target was refused before
  // a request was sent and not after.
  EXPECT_EQ(recorder.requests(), 0);
}

TEST_F(Fetch, FiveRedirectsAtMost) {
  service->put_package("p", "package bytes");
  // A chain of hops h0 → h1 → ... → h5 → the package.
  for (int i = 0; i < 6; ++i)
    service->set_redirect("h" + std::to_string(i),
                          i == 5 ? "/v1/desktop/packages/p" : "/v1/desktop/redirect/h" + std::to_string(i + 1));
  // From h1 the redirects are h1, h2, h3, h4 and h5, five in all, and the sixth request gets the
  // package. Starting at h0 adds one more, and fetch_into stops with hop at 5 instead of following
  // it.
  auto five = get("/v1/desktop/redirect/h1");
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->body, "package bytes");
  auto six = get("/v1/desktop/redirect/h0");
  ASSERT_FALSE(six.ok());
  EXPECT_NE(six.error().text().find("too many redirects"), std::string::npos);
  // A redirect to itself ends by the same count; fetch_into has no separate check for loops.
  service->set_redirect("loop", "/v1/desktop/redirect/loop");
  EXPECT_FALSE(get("/v1/desktop/redirect/loop").ok());
}

TEST_F(Fetch, AnInsecureStartIsRefusedAndAnUnreachableHostFails) {
  // The starting address goes through the same check as a redirect target, and the refusal comes
  // before a curl handle exists, so curl makes no name lookup for example.test.
  auto refused = fetch("http://example.test/x?install=secret-id", std::chrono::seconds(5), 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "refused to fetch from http://example.test");
  auto dead = fetch("http://127.0.0.1:1/x?install=secret-id", std::chrono::seconds(5), 1);
  ASSERT_FALSE(dead.ok());
  EXPECT_EQ(dead.error().text().find("secret-id"), std::string::npos) << dead.error().text();
}

}  // namespace
}  // namespace drive::update
