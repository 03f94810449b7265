// The engine's HTTP transport: one exchange per `send`, whatever the status,
// over two pooled clients, a general one (API calls and block uploads) and
// one for block downloads with a 60 s time-out.
//
// With the shared limiter attached, block requests (a URL holding
// "/v1/blocks/") are paced under their drive's name, the URL segment after
// "/v1/blocks/": upload bodies are pulled through it and get 60 s plus one
// second per whole 1000 bytes; successful block downloads are read through it
// and cut after 4 MiB + 1 bytes. A block request ends within about a second
// of its drive being paused or made inactive, even one that only awaits the
// gateway's answer. Everything else goes at full speed with the request's
// own time-out.
//
// Threads: `send` may run on many threads at once; the transport holds no
// mutable state. Failures: Error::Offline (the client's description, or
// "block read interrupted" for a failed paced download, "block transfer
// interrupted" for an upload ended by the limiter); HTTP statuses are
// never failures.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "drive/core/transport.h"
#include "drive/http/bandwidth.h"
#include "drive/http/client.h"

namespace drive {

class HttpTransport final : public Transport {
 public:
  static constexpr std::chrono::seconds kBlockTimeout{60};

  // Builds the general client, then the block client; Error::Remote when
  // either cannot be built. No limiter.
  static Result<HttpTransport> make();
  // Replaces the attached limiter (dropping any earlier one).
  static HttpTransport with_bandwidth(HttpTransport transport, std::shared_ptr<Bandwidth> bandwidth);

  Result<Response> send(Request request) override;
  // Held on the general client, at full speed with each request's time-out.
  std::unique_ptr<HeldExchanges> hold_many() override;

 private:
  HttpTransport(std::shared_ptr<http::Client> client, std::shared_ptr<http::Client> blocks)
      : client_(std::move(client)), blocks_(std::move(blocks)) {}

  std::shared_ptr<Bandwidth> bandwidth_;
  std::shared_ptr<http::Client> client_;
  std::shared_ptr<http::Client> blocks_;
  std::chrono::seconds block_timeout_ = kBlockTimeout;
};

namespace http {

// One byte more than the largest block.
inline constexpr std::size_t kBlockReadCap = 4 * 1024 * 1024 + 1;

// The limiter name of a block request: the text after the first
// "/v1/blocks/" up to the next "/" (or the end); nothing for other URLs.
std::optional<std::string_view> block_name(std::string_view url);

// `base` plus one second for every whole 1000 bytes of the body.
std::chrono::milliseconds upload_timeout(std::chrono::seconds base, std::size_t body_length);

}  // namespace http

}  // namespace drive
