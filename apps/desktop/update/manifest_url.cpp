/*
 * Builds the request address in two stages. The API base plus the fixed path goes through
 * libcurl's URL parser, which normalises it, and the rebuilt text has to pass `secure`. Only then
 * are the four query pairs appended as plain text, each value through form_encode. A failed parse,
 * a failed edit and a refusal by `secure` all end in nullopt, so the caller can't tell them apart.
 */
#include "update/manifest_url.h"

#include <curl/curl.h>

#include <memory>

#include "update/secure.h"

namespace drive::update {

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Plain char may be signed. Without this cast a byte such as 0xC3 could turn negative, and `c
    // >> 4` would then index before kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: '+' is 0x2B, so the digits 2 and B give "%2B".
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::optional<std::string> manifest_url(std::string_view api_base, std::string_view platform,
                                        std::string_view version, desktop::Channel channel,
                                        std::string_view install_id) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  const std::string text = std::string(api_base) + "/v1/desktop/update";
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  // The flag lets libcurl parse schemes it has no support for, which leaves the verdict on the
  // scheme to `secure`.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // Host in lower case; a fragment has no place in a request.
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
  std::string lower(host);
  curl_free(host);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Setting a part to null removes it from the handle.
  if (curl_url_set(u.get(), CURLUPART_HOST, lower.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
    return std::nullopt;
  char* whole = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) return std::nullopt;
  std::string out(whole);
  curl_free(whole);
  if (!secure(out)) return std::nullopt;

  // The pairs are appended as text: curl's own query handling would turn
  // "%2B" into "%2b".
  char* query = nullptr;
  const bool has_query = curl_url_get(u.get(), CURLUPART_QUERY, &query, 0) == CURLUE_OK;
  curl_free(query);
  const std::pair<const char*, std::string_view> pairs[] = {
      {"platform", platform}, {"version", version}, {"channel", desktop::to_string(channel)}, {"install", install_id}};
  // The first separator depends on the base: "?platform=..." without a query, "&platform=..."
  // after an existing one. From the second pair on it is '&'.
  char sep = has_query ? '&' : '?';
  for (const auto& [key, value] : pairs) {
    out += sep;
    out += key;
    out += '=';
    out += form_encode(value);
    sep = '&';
  }
  return out;
}

}  // namespace drive::update
