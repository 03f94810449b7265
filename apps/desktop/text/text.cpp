/*
 * Prepares text for display: fills "{key}" placeholders, shortens byte counts and wraps text in
 * direction isolates. The functions share no state.
 */
#include "desktop/text/text.h"

#include <cstdio>

namespace drive::text {

std::string fill(std::string_view template_text, const Values& values) {
  std::string current(template_text);
  for (const auto& [key, value] : values) {
    const std::string pattern = "{" + key + "}";
    std::string next;
    std::size_t from = 0;
    for (std::size_t at = current.find(pattern); at != std::string::npos; at = current.find(pattern, from)) {
      next.append(current, from, at - from);
      next += value;
      // The search resumes after the placeholder in `current`, while the value goes to `next`, so
      // a value that holds its own key cannot loop.
      from = at + pattern.size();
    }
    next.append(current, from, std::string::npos);
    current = std::move(next);
  }
  return current;
}

std::string size(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes < 1 ? 0 : bytes) + " B";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // The unit is chosen before rounding: 1048575 bytes is 1023.999 KB, stays in KB and prints as
  // "1024 KB". PB is the last unit, so larger counts just grow.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string number(buffer);
  if (number.size() >= 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
  return number + " " + kUnits[unit];
}

// Controls inside the text are dropped, since an embedded U+2069 would close the isolate early.
std::string isolate(std::string_view text) {
  // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
  std::string out = "\xE2\x81\xA8";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        // With the loop's own step this passes all three bytes.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  out += "\xE2\x81\xA9";
  return out;
}

}  // namespace drive::text
