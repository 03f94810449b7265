// Throughput of 4 MiB block uploads and downloads over loopback through the
// transport, with and without an (unlimited) limiter, beside a bare libcurl
// transfer of the same bytes against the same server in the same run.
// Target: the transport costs at most 10% against bare libcurl. Both read
// into a body reserved up front with the same receive buffer.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "drive/http/http_transport.h"
#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using drive::HttpTransport;
using drive::Method;
using drive::Request;

constexpr std::size_t kBlock = 4 * 1024 * 1024;
constexpr int kRounds = 7;
constexpr int kPerRound = 24;
// The transport's receive buffer: the baseline reads the same way, so the
// comparison shows what the transport itself adds.
constexpr long kReceiveBuffer = 128 * 1024;

const std::string& block() {
  static const std::string b = [] {
    std::string s(kBlock, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 2654435761u >> 24);
    return s;
  }();
  return b;
}

// MB/s (10^6 bytes per second) of `kPerRound` transfers in a row; false
// when one fails.
bool rate(const std::function<bool()>& transfer, double& mb_per_s) {
  auto start = Clock::now();
  for (int i = 0; i < kPerRound; ++i) {
    if (!transfer()) return false;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  mb_per_s = static_cast<double>(kBlock) * kPerRound / seconds / 1e6;
  return true;
}

// Bare libcurl: one reused easy handle, body gathered into a string.
class BareCurl {
 public:
  BareCurl() : h_(curl_easy_init()) {}
  ~BareCurl() { curl_easy_cleanup(h_); }
  BareCurl(const BareCurl&) = delete;
  BareCurl& operator=(const BareCurl&) = delete;

  bool get(const std::string& url) {
    curl_easy_reset(h_);
    std::string body;
    body.reserve(kBlock);
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &body);
    return curl_easy_perform(h_) == CURLE_OK && body.size() == kBlock;
  }

  bool put(const std::string& url) {
    curl_easy_reset(h_);
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_POSTFIELDS, block().data());
    curl_easy_setopt(h_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBlock));
    curl_easy_setopt(h_, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &answer);
    bool ok = curl_easy_perform(h_) == CURLE_OK && answer == "ok";
    curl_slist_free_all(headers);
    return ok;
  }

 private:
  static std::size_t append(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
  }
  CURL* h_;
};

bool transport_get(HttpTransport& t, const std::string& url) {
  auto r = t.send(Request::make(Method::Get, url));
  return r && r->status == 200 && r->body.size() == kBlock;
}

bool transport_put(HttpTransport& t, const std::string& url) {
  Request req = Request::make(Method::Put, url);
  req.header("application/octet-stream");
  req.body = block();
  auto r = t.send(std::move(req));
  return r && r->status == 200 && r->body == "ok";
}

}  // namespace

int main() {
  drive::testing::Loopback<> server([](httplib::Server& s) {
    // Written in 256 KiB chunks: one 4 MiB write is far slower in this server.
    s.Get("/v1/blocks/ns/blk", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBlock, "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(block().data() + offset, std::min<std::size_t>(length, 256 * 1024));
                               });
    });
    s.Put("/v1/blocks/ns/blk", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body.size() == kBlock ? "ok" : "short", "text/plain");
    });
  });
  const std::string url = server.url("/v1/blocks/ns/blk");

  auto plain = HttpTransport::make();
  auto paced_base = HttpTransport::make();
  if (!plain || !paced_base) {
    std::fprintf(stderr, "transport: %s\n", (plain ? paced_base.error() : plain.error()).to_string().c_str());
    return 1;
  }
  auto paced = HttpTransport::with_bandwidth(std::move(*paced_base), std::make_shared<drive::Bandwidth>());
  BareCurl bare;

  // Variants take turns within each round, so a noisy moment hits all; the
  // best round of each counts.
  struct Variant {
    const char* name;
    std::function<bool()> transfer;
    double best = 0;
  };
  Variant variants[] = {
      {"download, bare libcurl", [&] { return bare.get(url); }},
      {"download, transport", [&] { return transport_get(*plain, url); }},
      {"download, transport + limiter", [&] { return transport_get(paced, url); }},
      {"upload, bare libcurl", [&] { return bare.put(url); }},
      {"upload, transport", [&] { return transport_put(*plain, url); }},
      {"upload, transport + limiter", [&] { return transport_put(paced, url); }},
  };
  for (int r = 0; r < kRounds; ++r) {
    for (auto& v : variants) {
      double mb = 0;
      if (!rate(v.transfer, mb)) {
        std::fprintf(stderr, "%s: a transfer failed\n", v.name);
        return 1;
      }
      v.best = std::max(v.best, mb);
    }
  }

  std::printf("4 MiB blocks over loopback, best of %d rounds of %d (target: within -10%% of bare libcurl)\n", kRounds,
              kPerRound);
  for (std::size_t i = 0; i < std::size(variants); ++i) {
    const double baseline = variants[i < 3 ? 0 : 3].best;
    std::printf("  %-32s %9.1f MB/s   %+6.1f%% against bare libcurl\n", variants[i].name, variants[i].best,
                (variants[i].best / baseline - 1) * 100);
  }
  return 0;
}
