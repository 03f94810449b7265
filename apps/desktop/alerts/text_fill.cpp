/*
 * Fills placeholders in a template and wraps a text in directional isolates, working on UTF-8
 * bytes throughout.
 */
#include "alerts/text_fill.h"

#include <string_view>

namespace drive::alerts {

std::string fill(const std::string& text, const Values& values) {
  std::string current = text;
  // Each pair runs over the result of the one before, so order matters: "{a}" with a = "{b}" and
  // then b = "5" gives "5", while the reverse order leaves "{b}".
  for (const auto& [key, value] : values) {
    const std::string pattern = "{" + key + "}";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = current.find(pattern); at != std::string::npos; at = current.find(pattern, from)) {
      out.append(current, from, at - from);
      out += value;
      // The search resumes after the match in the old text, so an inserted value is not scanned
      // for its own key.
      from = at + pattern.size();
    }
    out.append(current, from, std::string::npos);
    current = std::move(out);
  }
  return current;
}

std::string isolate(const std::string& text) {
  // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
  std::string out = "\xE2\x81\xA8";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        // Together with the loop's own step this skips all three bytes of the character.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out + "\xE2\x81\xA9";
}

}  // namespace drive::alerts
