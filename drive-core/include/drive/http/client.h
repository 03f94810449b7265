// One blocking HTTP client over libcurl: a pool of reusable easy handles, each
// keeping its open connections, plus one share of DNS answers and TLS
// sessions among them. Settings: user agent "ulo-drive-core/{version}", 10 s
// to connect, TCP keep-alive after 30 s idle every 10 s for 3 probes, TLS
// verified against the system's authorities, http and https only, redirects
// not followed.
//
// Threads: `send` may be called from any number of threads at once; each call
// takes a handle of its own from the pool for the length of the exchange.
// Failures to exchange are Error::Offline with libcurl's description; HTTP
// statuses are never failures.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/core/cancel.h"
#include "drive/core/result.h"
#include "drive/core/transport.h"
#include "drive/http/bandwidth.h"
#include "drive/http/paced.h"

namespace drive::http {

// The most a response body that is not a paced block download may hold; a
// longer one fails the exchange with Error::Remote instead of growing memory
// without end.
inline constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// "ulo-drive-core/{}" with the engine library's version.
inline constexpr std::string_view kUserAgent = "ulo-drive-core/0.1.0";

// How a successful (2xx) GET's body is read: through a `Paced` reader under
// `name`, keeping at most `cap` bytes; the rest is left unread.
struct DownloadPacing {
  std::shared_ptr<Bandwidth> bandwidth;
  std::string name;
  std::size_t cap = 0;
};

struct Exchange {
  std::string_view method;  // "GET", "POST", ...
  std::string_view url;
  const std::vector<std::pair<std::string, std::string>>* headers = nullptr;
  // Pulled while sending, announced with `body_length`. POST, PUT and PATCH
  // without a body send an empty one. A reused connection that fails before
  // any answer arrives (the server closed it idle) sends the request once more
  // on a new connection, when the body can `rewind`.
  Reader* body = nullptr;
  std::uint64_t body_length = 0;
  // Bounds the whole exchange; without it the client's own time-out bounds
  // the wait for the response and each pause between body bytes.
  std::optional<std::chrono::milliseconds> timeout;
  const DownloadPacing* pacing = nullptr;
  // Set: asked about once a second, also while the answer is awaited; true
  // ends the exchange with Error::Offline "block transfer interrupted"
  // ("block read interrupted" with `pacing`).
  std::function<bool()> interrupted;
  // Fired: ends the exchange at once with Error::Offline "cancelled", waking
  // the wait for the answer.
  Cancel* cancel = nullptr;
};

class Client {
 public:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One exchange. A header name or value that HTTP does not allow (a CR or LF
  // among them) fails before anything is sent. A failure while reading a
  // paced body is Error::Offline "block read interrupted", whatever the cause.
  Result<Response> send(const Exchange& exchange);

  // A set of held exchanges on this client (transport.h), for requests
  // without a body: each has its own time-out and keeps the client alive.
  friend std::unique_ptr<HeldExchanges> hold_many(std::shared_ptr<Client> client);

 private:
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<HeldExchanges> hold_many(std::shared_ptr<Client> client);

// A client whose requests without a time-out of their own use `timeout`.
// Error::Remote with libcurl's description when it cannot be built.
Result<std::shared_ptr<Client>> client(std::optional<std::chrono::milliseconds> timeout);

// Error::Offline carrying the description of a failed exchange.
Error network(std::string description);

}  // namespace drive::http
