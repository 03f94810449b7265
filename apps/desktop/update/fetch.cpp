#include "update/fetch.h"

#include <curl/curl.h>

#include <memory>

#include "update/secure.h"

namespace drive::update {

namespace {

constexpr curl_off_t kMaxReserve = curl_off_t{1} << 31;

struct Sink {
  CURL* handle;
  std::string* body;
};

// The body's announced length is reserved up front, so that a large
// package is held once and not copied while it grows.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->body->empty()) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        length <= kMaxReserve)
      sink->body->reserve(static_cast<std::size_t>(length));
  }
  sink->body->append(data, size * count);
  return size * count;
}

void global_init() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

// The absolute target of a "Location" header, resolved against `base`;
// empty when it does not parse.
std::string resolve(const std::string& base, const char* location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) return {};
  std::string s(out);
  curl_free(out);
  return s;
}

std::string where(const Origin& o) {
  if (o.scheme.empty()) return "an unreadable address";
  return o.scheme + "://" + o.host;
}

}  // namespace

Result<Fetched> fetch(const std::string& url, std::chrono::milliseconds limit) {
  global_init();
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + limit;
  std::string target = url;
  for (int hop = 0;; ++hop) {
    const Origin origin = origin_of(target);
    if (!secure(origin)) return Error::invalid_value("refused to fetch from " + where(origin));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    if (left.count() <= 0) return Error::offline("the update request timed out");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) return Error::offline("cannot start an update request");
    Fetched out;
    curl_easy_setopt(h.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect);
    Sink sink{h.get(), &out.body};
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h.get());
    if (rc != CURLE_OK)
      return Error::offline(std::string("update request to ") + where(origin) + " failed: " + curl_easy_strerror(rc));
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &out.status);
    curl_header* location = nullptr;
    const bool redirect = out.status >= 300 && out.status < 400 &&
                          curl_easy_header(h.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
    if (!redirect) {
      out.url = std::move(target);
      return out;
    }
    if (hop == kMaxRedirects) return Error::invalid_value("too many redirects from " + where(origin));
    target = resolve(target, location->value);
  }
}

}  // namespace drive::update
