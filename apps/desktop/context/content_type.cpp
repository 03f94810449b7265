/*
 * Picks a content type from the content's first bytes, falling back to the ending of the requested
 * name. content_type asks sniff first and goes to by_ending when sniff returns empty, so a
 * recognised signature outranks the name. The returned views point at string literals, so they
 * stay valid after the arguments are gone.
 */
#include "context/content_type.h"

#include <array>
#include <cctype>
#include <utility>

namespace drive::context {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

bool is_white(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The HTML signatures of the MIME sniffing standard: after leading white
// space, one of these tags (any letter case) followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::string_view, 17> kTags{
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
      "<a",             "<style", "<title", "<b",    "<body",   "<br", "<p",   "<!--"};
  std::size_t start = 0;
  while (start < bytes.size() && is_white(bytes[start])) ++start;
  for (std::string_view tag : kTags) {
    // Content must be strictly longer than the tag, because the byte after it is read below: "<b"
    // alone does not match, "<b>" does. start never passes the size, so the subtraction cannot
    // wrap.
    if (bytes.size() - start <= tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) {
      same = std::tolower(bytes[start + i]) == tag[i];
    }
    if (!same) continue;
    // This byte keeps a tag from matching as a mere prefix: "<bold>" has an "o" after "<b" and
    // fails.
    const std::uint8_t end = bytes[start + tag.size()];
    if (end == ' ' || end == '>') return true;
  }
  return false;
}

std::string_view by_ending(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
  }};
  // The last dot counts, so "app.min.js" ends in "js". Letter case is kept: "a.CSS" gets the
  // fallback.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ending = name.substr(dot + 1);
  for (const auto& [e, type] : kTypes) {
    if (e == ending) return type;
  }
  return "text/html";
}

}  // namespace

std::string_view sniff(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  // The explicit length matters: built from the plain literal, the view would stop at the leading
  // zero byte, be empty and match every input.
  if (starts_with(bytes, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with(bytes, "wOFF")) return "font/woff";
  if (starts_with(bytes, "wOF2")) return "font/woff2";
  if (starts_with(bytes, std::string_view("\0\1\0\0", 4))) return "font/ttf";
  if (looks_like_html(bytes)) return "text/html";
  return {};
}

std::string_view content_type(std::string_view name, std::span<const std::uint8_t> bytes) {
  // SVG text can begin with a comment, and "<!-- " would be sniffed as HTML, so these names skip
  // the byte check.
  if (!name.ends_with(".svg")) {
    const std::string_view sniffed = sniff(bytes);
    if (!sniffed.empty()) return sniffed;
  }
  return by_ending(name);
}

}  // namespace drive::context
