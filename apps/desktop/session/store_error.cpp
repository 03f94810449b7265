/*
 * Renders a StoreError as its kind and quoted text on one line, escaping quotes, backslashes and
 * control characters.
 */
#include "desktop/session/store_error.h"

#include <cstdio>

namespace drive::desktop {

std::string debug(const StoreError& error) {
  std::string out = error.kind == StoreError::Kind::Unavailable ? "Unavailable(\"" : "Refused(\"";
  for (const char c : error.text) {
    // With a signed char, bytes from 0x80 up would be negative and pass the < 0x20 test; unsigned,
    // UTF-8 text goes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace drive::desktop
