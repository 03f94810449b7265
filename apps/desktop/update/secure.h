// Which addresses updates may be fetched from: "https" to any host, "http"
// only to localhost, 127.0.0.1 or [::1] (any port). Every other scheme and
// host, other loopback addresses such as 127.0.0.2 included, and text that
// does not parse as a URL, is refused. Scheme and host are taken in the
// normalised form of curl's URL parser.
//
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace drive::update {

// The parsed scheme and host of a URL, both lowercase; empty when the text
// does not parse.
struct Origin {
  std::string scheme;
  std::string host;
};

Origin origin_of(std::string_view url);
bool secure(const Origin& origin);
bool secure(std::string_view url);

}  // namespace drive::update
