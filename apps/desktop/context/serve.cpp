/*
 * Answers a request for a path of the embedded page. serve() turns the path into a name, tries up
 * to four keys in the asset table and returns the first that can be read, with index.html as the
 * last resort so that the page can handle its own routes.
 */
#include "desktop/context/serve.h"

#include <array>

#include "context/content_type.h"
#include "desktop/context/policy.h"
#include "drive/core/utf8.h"

namespace drive::context {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // The two digits are consumed and the result is not decoded again: "%2541" becomes "%41",
        // not "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string request_name(std::string_view path) {
  // This comes before decoding, so an escaped slash at the end survives: "/a%2F" gives "a/".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = lossy_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

Served serve(const AssetTable& assets, std::string_view policy, std::string_view origin, std::string_view path) {
  const std::string name = request_name(path);
  const std::array<std::string, 4> keys{"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                        std::string("/index.html")};
  for (const std::string& key : keys) {
    auto bytes = assets.read(key);
    // A stream that does not decompress counts as a miss too, and the next key is tried.
    if (!bytes) continue;
    Served out;
    out.status = 200;
    out.headers.emplace_back("Access-Control-Allow-Origin", origin);
    // The type follows the requested name and the bytes, while the policy below follows the key
    // found, so that the hashes are those of the page really sent.
    out.headers.emplace_back("Content-Type", content_type(name, *bytes));
    if (key.ends_with(".html")) out.headers.emplace_back("Content-Security-Policy", policy_header(policy, assets, key));
    out.body = std::move(*bytes);
    return out;
  }
  Served out;
  out.headers.emplace_back("Content-Type", "text/plain");
  const std::string text = "asset not found: " + name;
  out.body.assign(text.begin(), text.end());
  return out;
}

}  // namespace drive::context
