/*
 * Copies well-formed UTF-8 and puts U+FFFD in place of the rest, so the result is always valid.
 * The lead byte sets the expected length and the range of the second byte, and each pass moves on
 * by at least one byte.
 */
#include "drive/core/utf8.h"

namespace drive {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and code points
      // above U+10FFFF (F4).
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid start of the sequence is replaced as one.
    std::size_t k = i + 1;
    if (k < n && static_cast<unsigned char>(bytes[k]) >= lo && static_cast<unsigned char>(bytes[k]) <= hi) {
      ++k;
      while (k < i + len && k < n && continuation(static_cast<unsigned char>(bytes[k]))) ++k;
    }
    if (k == i + len) {
      out.append(bytes.substr(i, len));
    } else {
      // For E2 82 41, the bytes E2 82 become one replacement and 41 is then read afresh as `A`.
      out += kReplacement;
    }
    i = k;
  }
  return out;
}

}  // namespace drive
