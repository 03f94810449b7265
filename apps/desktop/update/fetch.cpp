/*
 * Runs one GET as a loop of single requests, each with a new curl handle, until an answer is not a
 * redirect. A Sink carries the byte cap, the destination and the failure flags: fetch_into resets
 * it before each hop, the write callback collect fills it while curl runs, and fetch_into then
 * reads the flags to choose the error. The two entry points differ in where the Sink sends the
 * body, and one deadline is shared by the whole chain.
 */
#include "update/fetch.h"

#include <curl/curl.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "update/secure.h"

namespace drive::update {

namespace {

// Where a body goes: `body` in memory, or the file `fd` when it is not -1.
// Past `cap` bytes (announced or received) the transfer is ended.
struct Sink {
  CURL* handle = nullptr;
  std::size_t cap = 0;
  std::string* body = nullptr;
  int fd = -1;
  std::size_t received = 0;
  // Curl sees nothing but a short count from the callback and reports a write error for it; these
  // flags tell fetch_into which of the two causes it was.
  bool too_large = false;
  bool write_failed = false;
  int write_error = 0;

  // A new hop starts from nothing.
  bool restart() {
    received = 0;
    if (body != nullptr) body->clear();
    // Truncating does not move the file offset, so without the seek the next hop's body would
    // begin behind a gap of zero bytes.
    if (fd >= 0 && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)) {
      write_error = errno;
      return false;
    }
    return true;
  }
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->received == 0) {
    curl_off_t length = -1;
    const bool announced =
        curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0;
    if (announced && static_cast<std::uint64_t>(length) > sink->cap) {
      sink->too_large = true;
      return 0;
    }
    // The announced length is reserved up front, so that the body is held
    // once and not copied while it grows.
    if (announced && sink->body != nullptr) sink->body->reserve(static_cast<std::size_t>(length));
  }
  // received never exceeds cap, so the subtraction cannot wrap, whereas received + n might. With a
  // cap of 10 and 8 received, a chunk of 3 is over the remaining 2 and is refused whole.
  if (n > sink->cap - sink->received) {
    sink->too_large = true;
    return 0;
  }
  sink->received += n;
  if (sink->body != nullptr) {
    sink->body->append(data, n);
  } else if (!write_all(sink->fd, data, n)) {
    sink->write_failed = true;
    sink->write_error = errno;
    return 0;
  }
  return n;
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

namespace {

Result<Fetched> fetch_into(Sink& sink, const std::string& url, std::chrono::milliseconds limit) {
  global_init();
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + limit;
  std::string target = url;
  for (int hop = 0;; ++hop) {
    const Origin origin = origin_of(target);
    if (!secure(origin)) return Error::invalid_value("refused to fetch from " + where(origin));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    // Zero must end here: curl takes a timeout of 0 as no limit.
    if (left.count() <= 0) return Error::offline("the update request timed out");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) return Error::offline("cannot start an update request");
    if (!sink.restart()) return Error::io(sink.write_error, "cannot write the update download");
    sink.handle = h.get();
    Fetched out;
    curl_easy_setopt(h.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h.get());
    // The flags come before rc, since a callback that stopped the transfer also makes curl return
    // an error, which would pass for a transport failure.
    if (sink.too_large)
      return Error::invalid_value("the update answer from " + where(origin) + " is larger than " +
                                  std::to_string(sink.cap) + " bytes");
    if (sink.write_failed) return Error::io(sink.write_error, "cannot write the update download");
    if (rc != CURLE_OK)
      return Error::offline(std::string("update request to ") + where(origin) + " failed: " + curl_easy_strerror(rc));
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &out.status);
    curl_header* location = nullptr;
    const bool redirect = out.status >= 300 && out.status < 400 &&
                          curl_easy_header(h.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
    // A 3xx answer without a Location header counts as final and is returned like a 200.
    if (!redirect) {
      out.url = std::move(target);
      return out;
    }
    // hop counts the redirects already followed: at hop 5 the sixth request has been answered, and
    // one more redirect is refused.
    if (hop == kMaxRedirects) return Error::invalid_value("too many redirects from " + where(origin));
    target = resolve(target, location->value);
  }
}

}  // namespace

Result<Fetched> fetch(const std::string& url, std::chrono::milliseconds limit, std::size_t cap) {
  std::string body;
  Sink sink;
  sink.cap = cap;
  sink.body = &body;
  DRIVE_ASSIGN(Fetched out, fetch_into(sink, url, limit));
  out.body = std::move(body);
  return out;
}

Result<Fetched> fetch_to(int fd, const std::string& url, std::chrono::milliseconds limit, std::size_t cap) {
  Sink sink;
  sink.cap = cap;
  sink.fd = fd;
  return fetch_into(sink, url, limit);
}

}  // namespace drive::update
