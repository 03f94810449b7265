#include "drive/core/utf8.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace drive {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length a lead byte announces; 1 for anything that is not a lead byte.
std::size_t sequence_length(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0xF0 && u <= 0xF4) return 4;
  if (u >= 0xE0) return u <= 0xEF ? 3 : 1;
  if (u >= 0xC2) return 2;
  return 1;
}

// Bytes of the well-formed character that starts at `i`; 0 when none does.
std::size_t well_formed_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<std::uint8_t>(text[i]);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<std::uint8_t>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = well_formed_at(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = well_formed_at(text, i);
    if (len != 0) {
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    std::array<char, 8> buf{};
    std::snprintf(buf.data(), buf.size(), "\\x{%02x}", static_cast<unsigned>(static_cast<std::uint8_t>(text[i])));
    out += buf.data();
    ++i;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // Step back over the continuation bytes at the cut to the sequence's lead.
  std::size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && continuation(text[lead])) --lead;
  if (lead < cut && !continuation(text[lead]) && lead + sequence_length(text[lead]) > cut) cut = lead;
  return text.substr(0, cut);
}

}  // namespace drive
