/*
 * Classifies single file names by their text alone, without touching the disk. ignored covers
 * system clutter, lock files and every name with the temp prefix; is_engine_temp demands the
 * complete temp pattern, so it is the narrower test.
 */
#include "drive/disk/names.h"

#include <array>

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
  // For example, ".~lock.a.odt#" matches, while ".~lock.a.odt" does not.
  return name.size() > kLock.size() && starts_with(name, kLock) && name.back() == '#';
}

bool is_engine_temp(std::string_view name) {
  constexpr std::size_t kUuidLen = 36;
  // Checking the exact length first keeps the suffix subtraction from wrapping and guarantees 36
  // characters between prefix and suffix: 32 lowercase hex digits and 4 dashes.
  if (name.size() != kTempPrefix.size() + kUuidLen + kTempSuffix.size()) return false;
  if (!starts_with(name, kTempPrefix) || name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  std::string_view uuid = name.substr(kTempPrefix.size(), kUuidLen);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? uuid[i] != '-' : !is_lower_hex(uuid[i])) return false;
  }
  return true;
}

}  // namespace drive::disk
