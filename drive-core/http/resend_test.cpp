// A request that meets a pooled connection the server has just closed goes
// out once more on a new connection, and only then.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "drive/http/client.h"

namespace drive {
namespace {

using namespace std::chrono_literals;

// One accepted connection of `ScriptedServer`, with what was read ahead.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The next request's header block; empty when the client closed first.
  std::string head() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return {};
    }
    std::string out = pending_.substr(0, end + 4);
    pending_.erase(0, end + 4);
    return out;
  }
  // Waits for the first byte after the header block: by then the client
  // has pulled body bytes from its reader.
  bool body_begins() { return !pending_.empty() || fill(); }
  // The body the header block announces.
  std::string body(const std::string& head) {
    const auto at = head.find("Content-Length: ");
    const std::size_t length = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
    while (pending_.size() < length) {
      if (!fill()) break;
    }
    std::string out = pending_.substr(0, length);
    pending_.erase(0, out.size());
    return out;
  }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void answer(std::string_view body) {
    send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    send(body);
  }
  // Closes the connection as an idle server does, while the client may still
  // be sending: a FIN, then, once more bytes came (or the client left), a
  // reset for whatever else is unread.
  void drop() {
    ::shutdown(fd_, SHUT_WR);
    fill();
    reset();
  }
  // Ends the connection at once with a reset, unread bytes and all.
  void reset() {
    const linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  bool fill() {
    char buffer[64 * 1024];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string pending_;
};

// HTTP/1.1 on raw loopback sockets: each accepted connection, in turn, is
// handed to `script` with its number from 0. A small receive buffer keeps
// an unread request body in the client's hands.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(Peer&, int)> script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 16 * 1024;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (int n = 0;; ++n) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        accepted_ = n + 1;
        Peer peer(fd);
        script_(peer, n);
      }
    });
  }
  ~ScriptedServer() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(listener_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int accepted() const { return accepted_; }

 private:
  std::function<void(Peer&, int)> script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_ = 0;
  std::thread thread_;
};

const std::string& pattern(std::size_t n) {
  static const std::string big = [] {
    std::string s(16 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }();
  static thread_local std::string out;
  out = big.substr(0, n);
  return out;
}

// Reads the data once only.
class OneShot final : public Reader {
 public:
  explicit OneShot(std::string_view bytes) : inner_(bytes) {}
  Result<std::size_t> read(std::span<char> buffer) override { return inner_.read(buffer); }

 private:
  SpanReader inner_;
};

// Answers a request on a fresh connection with what arrived.
void answer_whole(Peer& peer, std::atomic<int>& answered) {
  const std::string head = peer.head();
  if (head.empty()) return;
  ++answered;
  const std::string body = peer.body(head);
  peer.answer(std::to_string(body.size()) + " intact=" + std::to_string(body == pattern(body.size())));
}

enum class Body { Span, Paced, OneShot };

struct Case {
  const char* name;
  std::size_t size;  // small: sent whole before the reset; large: cut while sending when no answer began
  Body body;
  bool answer_begun;  // the dying connection sends part of an answer first
  bool resent;
};

TEST(Resend, AReusedConnectionThatDiesUnansweredIsTriedOnceMoreOnANewOne) {
  const Case cases[] = {
      {"small span body", 1000, Body::Span, false, true},
      {"large span body", 16 * 1024 * 1024, Body::Span, false, true},
      {"large paced body", 16 * 1024 * 1024, Body::Paced, false, true},
      {"small body read once", 1000, Body::OneShot, false, false},
      {"large body read once", 16 * 1024 * 1024, Body::OneShot, false, false},
      {"small body, answer begun", 1000, Body::Span, true, false},
      {"large body, answer begun", 16 * 1024 * 1024, Body::Span, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> resent = 0;
    ScriptedServer server([&c, &resent](Peer& peer, int n) {
      if (n > 0) return answer_whole(peer, resent);
      // The first request is answered and the connection kept; the next one
      // on it finds the connection closing under it.
      const std::string first = peer.head();
      peer.answer("first");
      const std::string next = peer.head();
      if (next.empty()) return;
      if (c.answer_begun) {
        // The whole body first: a client still sending when the reset comes
        // may fail its send before it reads the answer waiting for it.
        peer.body(next);
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        peer.reset();
        return;
      }
      if (peer.body_begins()) peer.drop();
    });
    auto client = http::client(30s);
    ASSERT_TRUE(client);

    http::Exchange warm;
    warm.method = "GET";
    const std::string first_url = server.url("/first");
    warm.url = first_url;
    auto first = (*client)->send(warm);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->body, "first");

    const std::string data = pattern(c.size);
    auto bandwidth = std::make_shared<Bandwidth>([] { return std::chrono::nanoseconds(1s); });
    SpanReader span(data);
    Paced paced(span, "ns", bandwidth, Direction::Upload);
    OneShot once(data);
    http::Exchange put;
    put.method = "PUT";
    const std::string put_url = server.url("/block");
    put.url = put_url;
    Reader* const readers[] = {&span, &paced, &once};
    put.body = readers[static_cast<int>(c.body)];
    put.body_length = data.size();
    auto r = (*client)->send(put);

    if (c.resent) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->body, std::to_string(c.size) + " intact=1");
      EXPECT_EQ(resent, 1);
    } else {
      ASSERT_FALSE(r) << r->status << " " << r->body;
      EXPECT_TRUE(r.error().is(ErrorKind::Offline)) << r.error();
      EXPECT_EQ(resent, 0);
    }
  }
}

TEST(Resend, AFreshConnectionThatDiesIsAFailure) {
  for (const std::size_t size : {std::size_t{1000}, std::size_t{16 * 1024 * 1024}}) {
    SCOPED_TRACE(size);
    ScriptedServer server([](Peer& peer, int) {
      if (!peer.head().empty() && peer.body_begins()) peer.drop();
    });
    auto client = http::client(30s);
    ASSERT_TRUE(client);
    const std::string data = pattern(size);
    SpanReader span(data);
    http::Exchange put;
    put.method = "PUT";
    const std::string url = server.url("/block");
    put.url = url;
    put.body = &span;
    put.body_length = data.size();
    auto r = (*client)->send(put);
    ASSERT_FALSE(r) << r->status;
    EXPECT_TRUE(r.error().is(ErrorKind::Offline)) << r.error();
    EXPECT_EQ(server.accepted(), 1);
  }
}

}  // namespace
}  // namespace drive
