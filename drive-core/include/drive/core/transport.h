// The seam between the remote client and the network: one HTTP exchange
// (`Transport::send`) and the source of bearer tokens (`Credentials`).
// Implementations must accept concurrent calls from several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/core/cancel.h"
#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive {

enum class Method : std::uint8_t { Get = 0, Post = 1, Put = 2, Patch = 3, Delete = 4 };

std::string_view to_string(Method method);

// One attempt of one call; built afresh for every attempt.
struct Request {
  std::string url;
  // Appended in order; never replaced or de-duplicated.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  Method method = Method::Get;
  // Fired: the exchange ends at once with Error::Offline "cancelled", also
  // one that is waiting for the answer.
  std::shared_ptr<Cancel> cancel;

  static Request make(Method method, std::string url) {
    Request r;
    r.method = method;
    r.url = std::move(url);
    return r;
  }
  // "Authorization: Bearer {token}".
  Request& bearer(const std::string& token);
  // "Content-Type: {value}".
  Request& header(const std::string& value);
  // Content-Type application/json and the compact body; Error::Serialization
  // when the value cannot be encoded.
  Status json(const json::Json& value);
};

struct Response {
  std::uint16_t status = 0;
  std::string body;
};

// Exchanges held open together and driven by one thread: the long polls of
// many drives cost one sleeping thread, woken only when an answer arrives.
// Every member but wake() belongs to the one thread that drives the set;
// wake() may be called from any thread, also while wait() blocks.
class HeldExchanges {
 public:
  using Ended = std::vector<std::pair<std::uint64_t, Result<Response>>>;

  virtual ~HeldExchanges() = default;
  // Starts `request` under `key`, which no running exchange of the set holds.
  // Failures to start come back from wait() under the key.
  virtual void start(std::uint64_t key, Request request) = 0;
  // Ends the exchange under `key` without an answer; nothing if none runs.
  virtual void drop(std::uint64_t key) = 0;
  // Sleeps until an exchange ended, wake() was called or `timeout` passed;
  // the exchanges that ended, each with its response or its error.
  virtual Ended wait(std::chrono::milliseconds timeout) = 0;
  virtual void wake() = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // One exchange, whatever the status; failures to exchange are errors
  // (Error::Offline from the HTTP transport). Never retries.
  virtual Result<Response> send(Request request) = 0;
  // A set of held exchanges over this transport; none when it has no such
  // set (the caller then holds each exchange on a thread of its own).
  virtual std::unique_ptr<HeldExchanges> hold_many() { return nullptr; }
};

class Credentials {
 public:
  virtual ~Credentials() = default;
  // The bearer token to use now; Error::SignedOut without a session.
  virtual Result<std::string> access_token() = 0;
  // Called with the token the server refused; returns one to retry with.
  virtual Result<std::string> refresh(const std::string& rejected) = 0;
};

}  // namespace drive
