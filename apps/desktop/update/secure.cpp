/*
 * Reduces a URL to its lowercase scheme and host through curl's parser and decides on those two
 * alone; a parse failure leaves both empty, which the check refuses.
 */
#include "update/secure.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace drive::update {

namespace {

std::string part(CURLU* u, CURLUPart which) {
  char* out = nullptr;
  // curl allocates the text, so it is copied and then released with curl_free; a missing part
  // reads as empty.
  if (curl_url_get(u, which, &out, 0) != CURLUE_OK || out == nullptr) return {};
  std::string s(out);
  curl_free(out);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Origin origin_of(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return {};
  // curl needs a NUL-terminated string, which a view does not promise.
  const std::string text(url);
  // Unknown schemes parse too, so that they are refused by name.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  return Origin{part(u.get(), CURLUPART_SCHEME), part(u.get(), CURLUPART_HOST)};
}

bool secure(const Origin& o) {
  if (o.scheme == "https") return !o.host.empty();
  if (o.scheme != "http") return false;
  return o.host == "localhost" || o.host == "127.0.0.1" || o.host == "[::1]" || o.host == "::1";
}

bool secure(std::string_view url) { return secure(origin_of(url)); }

}  // namespace drive::update
