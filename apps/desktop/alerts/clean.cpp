/*
 * Decodes the text into code points, folding white space as it goes, then applies the limit and
 * encodes the result as UTF-8 again. Working on code points lets the limit count characters and
 * keeps a cut from splitting a byte sequence.
 */
#include "alerts/clean.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace drive::alerts {

std::string clean(const std::string& text, std::size_t limit) {
  std::vector<UChar32> kept;
  bool pending_space = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    // Some controls, such as U+0007, are not white space to ICU, so all are turned into spaces
    // first and then fold like the rest.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) c = ' ';
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      // A space is only noted here and written before the next kept character, so leading and
      // trailing runs leave none.
      pending_space = !kept.empty();
      continue;
    }
    if (pending_space) kept.push_back(' ');
    pending_space = false;
    kept.push_back(c);
  }
  // With a limit of 120, 121 characters shrink to 119 plus the ellipsis; a limit of 0 has no room
  // even for that and gives an empty text.
  if (limit > 0 && kept.size() > limit) {
    kept.resize(limit - 1);
    kept.push_back(0x2026);
  } else if (limit == 0) {
    kept.clear();
  }
  std::string out;
  for (UChar32 c : kept) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace drive::alerts
