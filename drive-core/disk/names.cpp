#include "drive/disk/names.h"

#include <array>
#include <cstdint>

namespace drive::disk {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool ignored(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kExact = {
      std::string_view("Icon\r"), ".DS_Store", "Thumbs.db", ".localized", "desktop.ini", "$RECYCLE.BIN",
  };
  if (starts_with(name, kTempPrefix) || starts_with(name, "~$")) return true;
  for (std::string_view exact : kExact) {
    if (name == exact) return true;
  }
  constexpr std::string_view kLock = ".~lock.";
  return name.size() > kLock.size() && starts_with(name, kLock) && name.back() == '#';
}

bool is_engine_temp(std::string_view name) {
  constexpr std::size_t kUuidLen = 36;
  if (name.size() != kTempPrefix.size() + kUuidLen + kTempSuffix.size()) return false;
  if (!starts_with(name, kTempPrefix) || name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  std::string_view uuid = name.substr(kTempPrefix.size(), kUuidLen);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? uuid[i] != '-' : !is_lower_hex(uuid[i])) return false;
  }
  return true;
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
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
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<std::uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace drive::disk
