// Block requests through the transport with and without the shared limiter.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "drive/http/http_transport.h"
#include "loopback.h"

namespace drive {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;

// Gives the first n bytes of a fixed pattern, at most 5 MiB. The result refers to one buffer per
// thread, which the next call on that thread overwrites; server threads and the test thread can
// therefore call it at the same time. The pattern repeats after 23 bytes, so data shifted by a
// power of two does not match.
const std::string& bytes(std::size_t n) {
  static const std::string big = [] {
    std::string s(5 * kMiB, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }();
  static thread_local std::string out;
  out = big.substr(0, n);
  return out;
}

void routes(httplib::Server& s) {
  s.Get("/v1/blocks/ns/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes(5 * kMiB), "application/octet-stream");
  });
  s.Get("/v1/blocks/ns/exact", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes(4 * kMiB), "application/octet-stream");
  });
  s.Get("/v1/blocks/ns/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(bytes(5 * kMiB), "text/plain");
  });
  // Announces 1000 bytes, sends 500, then drops the connection.
  s.Get("/v1/blocks/ns/short", [](const httplib::Request&, httplib::Response& res) {
    // The first call, at offset 0, writes 500 bytes; the next one, at offset 500, returns false,
    // which makes httplib give up the response with half of it unsent.
    res.set_content_provider(1000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(bytes(500).data(), 500);
      return true;
    });
  });
  s.Put("/v1/blocks/ns/h", [](const httplib::Request& req, httplib::Response& res) {
    bool intact = req.body == bytes(req.body.size());
    res.set_content(std::to_string(req.body.size()) + " length=" + req.get_header_value("Content-Length") +
                        " chunked=" + std::to_string(req.has_header("Transfer-Encoding")) + " intact=" + std::to_string(intact),
                    "text/plain");
  });
}

// A limiter whose clock stands at one second: average speeds then equal the
// bytes recorded.
std::shared_ptr<Bandwidth> frozen_limiter() {
  // A standing clock would never release a caller held by a limit, so this limiter is for tests
  // that leave both directions unlimited.
  return std::make_shared<Bandwidth>([] { return std::chrono::nanoseconds(1s); });
}

struct Fixture {
  testing::Loopback<> server{routes};
  // Declared before the paced transport, which is initialised from it. Tests use this same object
  // to pause the transport and read its speeds.
  std::shared_ptr<Bandwidth> bandwidth = frozen_limiter();
  HttpTransport plain = std::move(HttpTransport::make().value());
  HttpTransport paced = HttpTransport::with_bandwidth(std::move(HttpTransport::make().value()), bandwidth);

  Result<Response> get(HttpTransport& t, const std::string& path) {
    return t.send(Request::make(Method::Get, server.url(path)));
  }
  Result<Response> put(HttpTransport& t, std::size_t size) {
    Request req = Request::make(Method::Put, server.url("/v1/blocks/ns/h"));
    req.header("application/octet-stream");
    req.body = bytes(size);
    return t.send(std::move(req));
  }
};

// At the cap on_body accepts less than libcurl offered, which ends the transfer with a write
// error, and finish turns that error into a normal 200 response because the cut was deliberate.
// The speed shows that bytes past the cap are not metered.
TEST(BlockTransfer, PacedDownloadIsCutOneByteAfterTheLargestBlock) {
  Fixture f;
  auto big = f.get(f.paced, "/v1/blocks/ns/big");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->status, 200);
  EXPECT_EQ(big->body.size(), http::kBlockReadCap);
  EXPECT_EQ(big->body, bytes(http::kBlockReadCap));
  EXPECT_EQ(f.bandwidth->speed("ns").average_download, static_cast<std::int64_t>(http::kBlockReadCap));

  // This body stays under the cap, so it ends normally and comes back whole.
  auto exact = f.get(f.paced, "/v1/blocks/ns/exact");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->body, bytes(4 * kMiB));
}

TEST(BlockTransfer, UnpacedBodiesAreReadWhole) {
  Fixture f;
  // An error status of a block download is neither paced nor cut.
  auto gone = f.get(f.paced, "/v1/blocks/ns/gone");
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(gone->body.size(), 5 * kMiB);
  EXPECT_EQ(f.bandwidth->speed("ns"), Speed{});

  // Without a limiter a block request is an ordinary request.
  auto big = f.get(f.plain, "/v1/blocks/ns/big");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->body.size(), 5 * kMiB);
}

TEST(BlockTransfer, PacedUploadIsAnnouncedWithItsLengthAndMetered) {
  Fixture f;
  auto r = f.put(f.paced, 300'001);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  // The server echoes what it saw: the body size, the announced length, no chunked encoding, and
  // content that matches the pattern.
  EXPECT_EQ(r->body, "300001 length=300001 chunked=0 intact=1");
  EXPECT_EQ(f.bandwidth->speed("ns").average_upload, 300'001);
  EXPECT_EQ(f.bandwidth->speed("ns").average_download, 0);  // the answer is not paced
}

TEST(BlockTransfer, PausedOrInactiveDrivesInterruptPacedDownloads) {
  Fixture f;
  f.bandwidth->pause(true);
  auto paused = f.get(f.paced, "/v1/blocks/ns/big");
  ASSERT_FALSE(paused);
  // The limiter may refuse the first body bytes, or the progress callback may notice the pause
  // earlier. For a paced download finish words both the same way.
  EXPECT_EQ(paused.error().to_string(), "offline: block read interrupted");

  // Uploads fail as an aborted exchange, not as an interrupted read.
  auto upload = f.put(f.paced, 10'000);
  ASSERT_FALSE(upload);
  EXPECT_TRUE(upload.error().is(ErrorKind::Offline));
  // The exact text is left open: an abort from on_read carries libcurl's message, one from
  // on_progress says "block transfer interrupted".
  EXPECT_NE(upload.error().text(), "block read interrupted");

  // Requests that are not block transfers never meet the limiter.
  auto other = f.paced.send(Request::make(Method::Get, f.server.url("/elsewhere")));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->status, 404);

  f.bandwidth->pause(false);
  f.bandwidth->set_active("ns", false);
  auto inactive = f.get(f.paced, "/v1/blocks/ns/big");
  ASSERT_FALSE(inactive);
  EXPECT_EQ(inactive.error().to_string(), "offline: block read interrupted");

  f.bandwidth->set_active("ns", true);
  EXPECT_TRUE(f.get(f.paced, "/v1/blocks/ns/exact"));
}

TEST(BlockTransfer, PauseDuringADownloadInterruptsIt) {
  testing::Loopback<> server(routes);
  auto bandwidth = std::make_shared<Bandwidth>();
  ASSERT_TRUE(bandwidth->set_limits({0, 100'000}));  // 5 MiB would take a minute
  auto transport = HttpTransport::with_bandwidth(std::move(HttpTransport::make().value()), bandwidth);
  auto download = std::async(std::launch::async, [&] {
    return transport.send(Request::make(Method::Get, server.url("/v1/blocks/ns/big")));
  });
  // Pause once bytes have flowed, so the read is under way.
  for (int i = 0; i < 500 && bandwidth->speed("ns").average_download == 0; ++i) std::this_thread::sleep_for(10ms);
  bandwidth->pause(true);
  // Even 4 MiB would take about 42 s at this limit, so an end within 10 s comes from the pause.
  ASSERT_EQ(download.wait_for(10s), std::future_status::ready);
  auto r = download.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "offline: block read interrupted");
}

// The gateway holds its answer to an upload whose body it has: pausing the
// limiter still ends the exchange, so stopping sync never waits for it.
TEST(BlockTransfer, PauseEndsAnUploadWaitingForItsAnswer) {
  std::promise<void> arrived;
  std::promise<void> release;
  auto released = release.get_future().share();
  testing::Loopback<> server([&](httplib::Server& s) {
    s.Put("/v1/blocks/ns/held", [&arrived, released](const httplib::Request&, httplib::Response& res) {
      // A promise can be set once, so this handler counts on a single request.
      arrived.set_value();
      released.wait();
      res.set_content("late", "text/plain");
    });
  });
  auto bandwidth = std::make_shared<Bandwidth>();
  auto transport = HttpTransport::with_bandwidth(std::move(HttpTransport::make().value()), bandwidth);
  auto upload = std::async(std::launch::async, [&] {
    Request req = Request::make(Method::Put, server.url("/v1/blocks/ns/held"));
    req.body = bytes(30'000);  // 90 s of time-out of its own
    return transport.send(std::move(req));
  });
  arrived.get_future().wait();
  // The body has been handed over, so no further body read could notice the pause. It is the
  // progress callback that ends the exchange, and wait_ms keeps the waits to a second at most so
  // that it gets to run.
  bandwidth->pause(true);
  const auto ended = upload.wait_for(30s);
  // Released before the assertions: a failed ASSERT returns at once and would leave the handler
  // blocked while the server shuts down.
  release.set_value();
  ASSERT_EQ(ended, std::future_status::ready);
  auto r = upload.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "offline: block transfer interrupted");
}

TEST(BlockTransfer, DroppedConnectionMidBody) {
  Fixture f;
  auto paced = f.get(f.paced, "/v1/blocks/ns/short");
  ASSERT_FALSE(paced);
  // Nobody paused the limiter here. Once the headers of a paced download are in, finish reports a
  // broken connection with the same words as a pause.
  EXPECT_EQ(paced.error().to_string(), "offline: block read interrupted");

  auto plain = f.get(f.plain, "/v1/blocks/ns/short");
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().is(ErrorKind::Offline));
  EXPECT_NE(plain.error().text(), "block read interrupted");
}

// The block client's own time-out bounds each wait, not the whole download.
TEST(BlockTransfer, ClientTimeOutBoundsEachWaitNotTheWhole) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing::Loopback<> server([&](httplib::Server& s) {
    s.Get("/silent", [released](const httplib::Request&, httplib::Response& res) {
      released.wait_for(10s);
      res.set_content("late", "text/plain");
    });
    // 16 bytes 100 ms apart: longer in all than the time-out.
    s.Get("/dribble", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 16) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(100ms);
        sink.write("x", 1);
        return true;
      });
    });
  });
  // The exchanges below set no time-out of their own, so this value becomes an idle limit that
  // restarts whenever bytes move. The dribble takes 1.6 s in all but pauses about 100 ms at a
  // time; the silent route sends nothing and exceeds it.
  auto client = http::client(std::chrono::milliseconds(1000));
  ASSERT_TRUE(client);
  auto exchange = [&](const std::string& url) {
    http::Exchange e;
    e.method = "GET";
    e.url = url;
    return (*client)->send(e);
  };
  auto dribble = exchange(server.url("/dribble"));
  ASSERT_TRUE(dribble) << dribble.error();
  EXPECT_EQ(dribble->body, std::string(16, 'x'));

  auto silent = exchange(server.url("/silent"));
  // Lets the silent handler finish now instead of after its 10 s, before an assertion can leave
  // the test.
  release.set_value();
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().is(ErrorKind::Offline));
}

}  // namespace
}  // namespace drive
