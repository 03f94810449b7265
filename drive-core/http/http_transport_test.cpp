/*
 * Runs the transport against servers on the loopback address and checks what an exchange comes to:
 * a response with its status and body, or an error. Tests that need plain answers share one set of
 * routes through the fixture, while those about raw bytes, hanging connects or late answers set up
 * their own socket or server. Requests go either through the blocking `send` or through a held
 * set, where `start` files them under a key and repeated `wait` calls hand back what has ended.
 * Handlers that hold an answer wait on a shared future, which the test releases before its server
 * is torn down.
 */
#include "drive/http/http_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "loopback.h"

namespace drive {
namespace {

using namespace std::chrono_literals;

void routes(httplib::Server& s) {
  s.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    // A 204 answer carries no body, so the handler leaves it unset and the status test expects an
    // empty string for it.
    if (res.status != 204) res.set_content("status " + std::string(req.matches[1]), "text/plain");
  });
  s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoull(req.matches[1]), 'x'), "application/octet-stream");
  });
  s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/agent", 302); });
  // Writes back what the server received, so a test can compare it with what it sent. A missing
  // Content-Length reads as an empty string, which tells "length=" (no header) from "length=0" (an
  // empty body that was announced).
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    std::string out = req.method + " [" + req.body + "] length=" + req.get_header_value("Content-Length");
    for (std::size_t i = 0; i < req.get_header_value_count("X-Twice"); ++i) {
      out += " twice=" + req.get_header_value("X-Twice", i);
    }
    res.set_content(out, "text/plain");
  };
  s.Get("/echo", echo);
  s.Post("/echo", echo);
  s.Put("/echo", echo);
  s.Patch("/echo", echo);
  s.Delete("/echo", echo);
}

// The server is declared first, so the transport is destroyed before it and closes its connections
// while the server still exists.
struct Fixture {
  testing::Loopback<> server{routes};
  HttpTransport transport = std::move(HttpTransport::make().value());

  Result<Response> get(const std::string& path) { return transport.send(Request::make(Method::Get, server.url(path))); }
};

// A TCP socket bound to a free loopback port, with that address in `addr`;
// -1 when the system refuses.
int loopback_socket(sockaddr_in& addr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port stays zero, which asks the system to pick one; getsockname then writes the picked
  // port back into `addr`, where callers read it with ntohs.
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The ASSERT returns from this helper alone, not from the test that called it, so the caller goes
// on after a failure here.
void expect_offline(const Result<Response>& r) {
  ASSERT_FALSE(r) << "status " << r->status;
  EXPECT_TRUE(r.error().is(ErrorKind::Offline)) << r.error();
  EXPECT_FALSE(r.error().text().empty());
}

TEST(HttpTransport, SendsTheEngineUserAgent) {
  Fixture f;
  auto r = f.get("/agent");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ulo-drive-core/0.1.0");
}

TEST(HttpTransport, EveryStatusIsAResponseAndRedirectsAreNotFollowed) {
  Fixture f;
  for (int status : {201, 204, 400, 401, 404, 418, 500, 503}) {
    SCOPED_TRACE(status);
    auto r = f.get("/status/" + std::to_string(status));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, status == 204 ? "" : "status " + std::to_string(status));
  }
  auto moved = f.get("/moved");
  ASSERT_TRUE(moved) << moved.error();
  // The 302 itself comes back. Had the redirect been followed, the status would be the 200 of
  // /agent.
  EXPECT_EQ(moved->status, 302);
}

TEST(HttpTransport, MethodsAndBodies) {
  Fixture f;
  struct Case {
    Method method;
    std::optional<std::string> body;
    std::string expected;
  };
  // Bodies with an embedded NUL need explicit lengths, as a plain literal would stop at the NUL:
  // "a\0b" is 3 bytes, and the expected echo is 6 for "POST [", 3 for the body, 1 for the bracket
  // and 9 for " length=3", 19 in all.
  const Case cases[] = {
      {Method::Get, std::nullopt, "GET [] length="},
      {Method::Post, R"({"a":1})", R"(POST [{"a":1}] length=7)"},
      {Method::Post, std::nullopt, "POST [] length=0"},  // an empty body, announced
      {Method::Put, std::string(100'000, 'p'), "PUT [" + std::string(100'000, 'p') + "] length=100000"},
      {Method::Patch, "x", "PATCH [x] length=1"},
      {Method::Delete, std::nullopt, "DELETE [] length="},
      {Method::Post, std::string("a\0b", 3), std::string("POST [a\0b] length=3", 19)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_string(c.method));
    Request req = Request::make(c.method, f.server.url("/echo"));
    req.body = c.body;
    auto r = f.transport.send(std::move(req));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, c.expected);
  }
}

// Accepts one connection on 127.0.0.1, keeps the request head it reads and
// answers 200 with an empty body.
class RawServer {
 public:
  // The socket is bound and listening before the thread starts, so `url()` is usable as soon as
  // the constructor returns; a client that connects before accept runs waits in the queue.
  RawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    head_ = std::async(std::launch::async, [this] {
      int c = ::accept(fd_, nullptr, nullptr);
      std::string head;
      char buf[4096];
      // One recv may bring just part of the head, so reading goes on until the blank line that
      // ends it. The size limit and the break on a closed or failed connection keep the loop from
      // running on.
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      // The send uses sizeof minus one to leave out the literal's closing NUL, which would
      // otherwise follow the response as a stray byte.
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
      ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(c);
      return head;
    });
  }
  ~RawServer() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
  // Call this once per server, since get() empties the future. If no request arrives within ten
  // seconds the result is an empty string, which fails the caller's checks.
  std::string head() { return head_.wait_for(10s) == std::future_status::ready ? head_.get() : ""; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::future<std::string> head_;
};

TEST(HttpTransport, HeadersGoOutInOrderWithRepeatsAndEmptyValues) {
  RawServer raw;
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  Request req = Request::make(Method::Get, raw.url());
  req.headers = {{"X-Twice", "first"}, {"X-Empty", ""}, {"X-Twice", "second"}};
  auto r = transport->send(std::move(req));
  ASSERT_TRUE(r) << r.error();
  const std::string head = raw.head();
  EXPECT_TRUE(head.starts_with("GET /raw HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: ulo-drive-core/0.1.0\r\n"), std::string::npos) << head;
  // The three headers are matched as one run of bytes, so a changed order, a merged repeat or a
  // dropped empty value makes the search fail.
  EXPECT_NE(head.find("\r\nX-Twice: first\r\nX-Empty:\r\nX-Twice: second\r\n"), std::string::npos) << head;
}

TEST(HttpTransport, UnsafeHeadersAndUrlsAreRefusedBeforeAnythingIsSent) {
  Fixture f;
  // The NUL case gives its length, 4, so that the NUL is part of the value. The last list puts a
  // good header before the bad one, to show that checking does not stop at the first.
  const std::vector<std::pair<std::string, std::string>> bad_headers[] = {
      {{"Authorization", "Bearer t\r\nX-Injected: 1"}},
      {{"X-Value", "line\nbreak"}},
      {{"X-Value", "cr\ronly"}},
      {{"X-Value", std::string("nul\0", 4)}},
      {{"X-Bad Name", "v"}},
      {{"X-Bad:Name", "v"}},
      {{"X-Bad\r\nName", "v"}},
      {{"", "v"}},
      {{"X-Fine", "ok"}, {"X-Value", "late\n"}},
  };
  for (const auto& headers : bad_headers) {
    SCOPED_TRACE(headers.back().first);
    Request req = Request::make(Method::Get, f.server.url("/echo"));
    req.headers = headers;
    expect_offline(f.transport.send(std::move(req)));
  }
  expect_offline(f.transport.send(Request::make(Method::Get, f.server.url("/echo\r\nX-Injected: 1"))));
  expect_offline(f.transport.send(Request::make(Method::Get, f.server.url("/echo HTTP/1.1"))));
  // The error alone would not show when the request was refused; a count of zero shows that none
  // of them reached the server.
  EXPECT_EQ(f.server.requests(), 0u);
}

TEST(HttpTransport, OnlyHttpAndHttpsAreSpoken) {
  Fixture f;
  const std::string port = std::to_string(f.server.port());
  // The other schemes point at the port of the live server, so their failure cannot be put down to
  // nothing listening there.
  const std::string urls[] = {"file:///etc/passwd", "ftp://127.0.0.1:" + port + "/", "dict://127.0.0.1:" + port + "/",
                              "gopher://127.0.0.1:" + port + "/", "no-scheme-at-all", ""};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    expect_offline(f.transport.send(Request::make(Method::Get, url)));
  }
  EXPECT_EQ(f.server.requests(), 0u);
}

TEST(HttpTransport, RefusedConnectionIsOffline) {
  // A bound socket that does not listen: connecting is refused.
  sockaddr_in addr{};
  // The descriptor stays open until the send is over, which keeps the port bound so that no other
  // program can start listening on it meanwhile.
  const int fd = loopback_socket(addr);
  ASSERT_GE(fd, 0);
  const int port = ntohs(addr.sin_port);

  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  auto r = transport->send(Request::make(Method::Get, "http://127.0.0.1:" + std::to_string(port) + "/x"));
  ::close(fd);
  expect_offline(r);
  EXPECT_TRUE(r.error().to_string().starts_with("offline: ")) << r.error();
}

TEST(HttpTransport, AConnectionThatNeverComesUpEndsAtTheConnectLimit) {
  // A listener whose accept queue (backlog 0) is filled by one connection
  // drops every further handshake, so a connect hangs: the exchange, held or
  // blocking, with a time-out far beyond the connect limit, still ends.
  sockaddr_in addr{};
  const int fd = loopback_socket(addr);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  auto held = transport->hold_many();
  ASSERT_NE(held, nullptr);
  Request long_poll = Request::make(Method::Get, url);
  // With ten minutes allowed here and in `wait`, an early end has to come from the connect limit.
  // For the held set, that is `collect` ending the overdue exchange with a time-out code.
  long_poll.timeout = 600s;
  held->start(1, std::move(long_poll));
  // The blocking send runs beside the held one, so the two connect limits pass at the same time
  // and not one after the other.
  auto blocking = std::async(std::launch::async, [&] {
    Request r = Request::make(Method::Get, url);
    r.timeout = 600s;
    return transport->send(std::move(r));
  });

  std::optional<Result<Response>> ended;
  while (!ended) {
    // A wait can return with nothing ended, for instance when a libcurl timer was due, so it is
    // repeated until the exchange comes back.
    for (auto& [key, r] : held->wait(600s)) ended.emplace(std::move(r));
  }
  expect_offline(*ended);
  EXPECT_NE(ended->error().text().find("timed out"), std::string::npos) << ended->error();
  const Result<Response> sent = blocking.get();
  expect_offline(sent);
  EXPECT_NE(sent.error().text().find("timed out"), std::string::npos) << sent.error();
  ::close(filler);
  ::close(fd);
}

TEST(HttpTransport, RequestTimeOutBoundsTheExchange) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing::Loopback<> server([&](httplib::Server& s) {
    s.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
      released.wait_for(10s);
      res.set_content("late", "text/plain");
    });
  });
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  Request req = Request::make(Method::Get, server.url("/slow"));
  req.timeout = 200ms;
  auto r = transport->send(std::move(req));
  // Lets the handler finish at once; otherwise tearing down the server could have to wait out the
  // handler's ten seconds.
  release.set_value();
  expect_offline(r);
}

// A held answer (a long poll) ends when its cancel fires, not when the
// server answers; a cancel fired before the send ends it at once.
TEST(HttpTransport, CancelEndsAHeldExchange) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto cancel = std::make_shared<Cancel>();
  testing::Loopback<> server([&](httplib::Server& s) {
    s.Get("/held", [released, cancel](const httplib::Request&, httplib::Response& res) {
      // Firing from inside the handler proves that the request has arrived and its answer is
      // pending, with no sleep to guess the moment.
      cancel->fire();
      released.wait_for(30s);
      res.set_content("late", "text/plain");
    });
  });
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  Request req = Request::make(Method::Get, server.url("/held"));
  req.cancel = cancel;
  auto r = transport->send(std::move(req));
  release.set_value();
  expect_offline(r);
  EXPECT_EQ(r.error().text(), "cancelled");

  // A fired cancel stays fired, so the second request carries it from the start. The request count
  // stays at 1 because this one never reaches the server.
  Request again = Request::make(Method::Get, server.url("/held"));
  again.cancel = cancel;
  auto at_once = transport->send(std::move(again));
  expect_offline(at_once);
  EXPECT_EQ(server.requests(), 1u);
}

TEST(HttpTransport, ConnectionsAreReused) {
  Fixture f;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(f.get("/agent"));
  EXPECT_EQ(f.server.connections(), 1u);
}

TEST(HttpTransport, ConcurrentSendsShareThePool) {
  Fixture f;
  constexpr int kThreads = 8;
  constexpr int kEach = 20;
  std::vector<std::future<int>> results;
  for (int t = 0; t < kThreads; ++t) {
    results.push_back(std::async(std::launch::async, [&f, t] {
      int good = 0;
      for (int i = 0; i < kEach; ++i) {
        // Each body is unique, such as "3-17" for thread 3 and request 17, so an answer handed to
        // the wrong thread is not counted as good.
        const std::string body = std::to_string(t) + "-" + std::to_string(i);
        Request req = Request::make(Method::Post, f.server.url("/echo"));
        req.body = body;
        auto r = f.transport.send(std::move(req));
        if (r && r->body.starts_with("POST [" + body + "]")) ++good;
      }
      return good;
    }));
  }
  for (auto& r : results) EXPECT_EQ(r.get(), kEach);
  // One connection per handle at most, handles reused across threads.
  EXPECT_LE(f.server.connections(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(f.server.requests(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(BlockName, TakesTheSegmentAfterTheFirstMarker) {
  struct Case {
    const char* url;
    std::optional<std::string_view> name;
  };
  // An empty name differs from no name: the URL that ends right after the marker yields "", while
  // one without the marker's closing slash yields nullopt. `send` paces by whether a name is
  // present, not by its content.
  const Case cases[] = {
      {"https://gw/v1/blocks/ns-1/abc", "ns-1"},
      {"https://gw/v1/blocks/ns-1", "ns-1"},
      {"https://gw/v1/blocks/", ""},
      {"https://gw/v1/blocks/a/v1/blocks/b/c", "a"},
      {"https://gw/v1/namespaces/ns/blocks/missing", std::nullopt},
      {"https://gw/v1/blocks", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(http::block_name(c.url), c.name) << c.url;
}

TEST(BlockName, UploadTimeOutGrowsWithTheBody) {
  // One second is added per full 1000 bytes, by whole-number division: 999 adds 0, 1000 adds 1,
  // and 4,194,304 adds 4194, which makes 4254 with the base of 60.
  EXPECT_EQ(http::upload_timeout(60s, 0), 60s);
  EXPECT_EQ(http::upload_timeout(60s, 999), 60s);
  EXPECT_EQ(http::upload_timeout(60s, 1000), 61s);
  EXPECT_EQ(http::upload_timeout(60s, 4'194'304), 4254s);
}

// An answer the size of a whole drive listing is fine; one past the cap is
// refused rather than held.
TEST(HttpTransport, RefusesABodyOverTheCap) {
  Fixture f;
  auto fits = f.get("/bytes/" + std::to_string(http::kMaxBody));
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->body.size(), http::kMaxBody);
  auto over = f.get("/bytes/" + std::to_string(http::kMaxBody + 1));
  ASSERT_FALSE(over);
  // The server did answer, so this counts as a remote error and not as offline.
  EXPECT_TRUE(over.error().is(ErrorKind::Remote)) << over.error();
  EXPECT_EQ(over.error().to_string(), "remote: response body over 64 MiB");
}

// Many exchanges on one thread: each answer comes back under its own key as
// it ends, a held one does not hold up the others, wake() ends a wait with
// nothing ended, and a dropped one never comes back.
TEST(HttpTransport, HeldExchangesEndEachUnderItsKey) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing::Loopback<> server([&](httplib::Server& s) {
    routes(s);
    s.Get("/held", [released](const httplib::Request&, httplib::Response& res) {
      released.wait_for(30s);
      res.set_content("late", "text/plain");
    });
  });
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  auto held = transport->hold_many();
  ASSERT_NE(held, nullptr);

  held->start(1, Request::make(Method::Get, server.url("/held")));
  held->start(2, Request::make(Method::Get, server.url("/status/201")));
  Request refused = Request::make(Method::Get, server.url("/agent"));
  refused.headers.emplace_back("X-Bad", "a\r\nInjected: yes");
  // The bad header makes `start` fail, and the failure is kept for the next `wait`. That first
  // wait returns it alone without driving the network, so the other answers need further waits.
  held->start(3, std::move(refused));
  held->start(4, Request::make(Method::Get, server.url("/bytes/70000")));

  std::map<std::uint64_t, Result<Response>> ended;
  // The loop stops at three because key 1 is still held by its handler; the cap of 100 waits turns
  // a lost answer into a failure and not an endless loop.
  for (int i = 0; i < 100 && ended.size() < 3; ++i) {
    for (auto& [key, r] : held->wait(10s)) ended.emplace(key, std::move(r));
  }
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_FALSE(ended.count(1));
  ASSERT_TRUE(ended.at(2));
  EXPECT_EQ(ended.at(2)->status, 201);
  EXPECT_EQ(ended.at(2)->body, "status 201");
  expect_offline(ended.at(3));
  ASSERT_TRUE(ended.at(4));
  EXPECT_EQ(ended.at(4)->body, std::string(70000, 'x'));

  // The wake is over before the wait begins. libcurl remembers it and lets the next poll return at
  // once, so a wake that comes just ahead of a wait is not lost.
  std::thread waker([&held] { held->wake(); });
  waker.join();
  EXPECT_TRUE(held->wait(600s).empty());

  // Dropping comes before the release: the other way round, the late answer could end the exchange
  // first and come back from the wait.
  held->drop(1);
  release.set_value();
  EXPECT_TRUE(held->wait(200ms).empty());

  // Key 1 is free again after the drop. The 200 from /agent shows that the new exchange answers
  // under it, with nothing left over from the dropped one.
  held->start(1, Request::make(Method::Get, server.url("/agent")));
  std::optional<Result<Response>> again;
  for (int i = 0; i < 100 && !again; ++i) {
    for (auto& [key, r] : held->wait(10s)) {
      EXPECT_EQ(key, 1u);
      again.emplace(std::move(r));
    }
  }
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->status, 200);
}

}  // namespace
}  // namespace drive
