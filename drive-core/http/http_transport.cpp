#include "drive/http/http_transport.h"

#include <string>

#include "drive/http/paced.h"

namespace drive {

namespace http {

std::optional<std::string_view> block_name(std::string_view url) {
  constexpr std::string_view marker = "/v1/blocks/";
  const auto at = url.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(at + marker.size());
  return rest.substr(0, rest.find('/'));
}

std::chrono::milliseconds upload_timeout(std::chrono::seconds base, std::size_t body_length) {
  return base + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(body_length / 1000));
}

}  // namespace http

Result<HttpTransport> HttpTransport::make() {
  DRIVE_ASSIGN(auto general, http::client(std::nullopt));
  DRIVE_ASSIGN(auto blocks, http::client(std::chrono::milliseconds(kBlockTimeout)));
  return HttpTransport(std::move(general), std::move(blocks));
}

HttpTransport HttpTransport::with_bandwidth(HttpTransport transport, std::shared_ptr<Bandwidth> bandwidth) {
  transport.bandwidth_ = std::move(bandwidth);
  return transport;
}

Result<Response> HttpTransport::send(Request request) {
  const auto name = http::block_name(request.url);
  const bool paced = name.has_value() && bandwidth_ != nullptr;

  http::Exchange exchange;
  exchange.method = to_string(request.method);
  exchange.url = request.url;
  exchange.headers = &request.headers;
  exchange.cancel = request.cancel.get();

  // Upload bodies are read in place, never copied.
  std::optional<SpanReader> raw;
  std::optional<Paced> through_limiter;
  if (request.body) {
    raw.emplace(*request.body);
    exchange.body = &*raw;
    exchange.body_length = request.body->size();
    if (paced) exchange.body = &through_limiter.emplace(*raw, std::string(*name), bandwidth_, Direction::Upload);
  }

  http::DownloadPacing pacing;
  http::Client* client = client_.get();
  if (paced) {
    // Pausing or a drive turned inactive ends a transfer at once, also one
    // that only waits for the gateway's answer: stopping must not wait for it.
    exchange.interrupted = [bandwidth = bandwidth_.get(), name = std::string(*name)] {
      return bandwidth->refuses(name);
    };
  }
  if (!paced) {
    exchange.timeout = request.timeout;
  } else if (request.body) {
    exchange.timeout = http::upload_timeout(block_timeout_, request.body->size());
  } else {
    // The block client's own time-out bounds the wait for the response and
    // each read, so a download slowed by the limiter is not cut off.
    client = blocks_.get();
    pacing = {bandwidth_, std::string(*name), http::kBlockReadCap};
    exchange.pacing = &pacing;
  }
  return client->send(exchange);
}

std::unique_ptr<HeldExchanges> HttpTransport::hold_many() { return http::hold_many(client_); }

}  // namespace drive
