// Preferences: the program's own settings, kept in preferences.json in the
// data directory.
//
// Written form (exactly; no byte-order mark, no line break after "}"):
//   {
//     "channel": "stable",
//     "installId": "0190f3a2-7b1c-7def-8123-456789abcdef",
//     "launchAtLoginDefaulted": false
//   }
// Read form: one JSON value, white space around it allowed. An object whose
// three keys are each optional (a missing key takes its default, another
// key is skipped; a known key twice, or of the wrong type, null included,
// is invalid), or an array of at most three elements in the key order.
// "channel" is "stable" or "beta" exactly, or an object with exactly one of
// those keys whose value is null (read, never written).
//
// Plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "drive/core/json.h"

namespace drive::desktop {

enum class Channel : std::uint8_t { Stable = 0, Beta = 1 };

struct Preferences {
  Channel channel = Channel::Stable;
  std::string install_id;
  bool launch_at_login_defaulted = false;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// "stable", "beta".
std::string_view to_string(Channel channel);

// The file form above; nothing when a string cannot be encoded.
std::optional<std::string> pretty(const Preferences& preferences);

// 32 hexadecimal digits, the 8-4-4-4-12 form, that form in braces, or after
// the "urn:uuid:" prefix in any letter case; digits of either case; version
// and variant bits not examined.
bool reads_as_uuid(std::string_view text);

void to_json(json::Json& j, Channel channel);
Channel drive_read(const json::Json& j, std::type_identity<Channel>);
Preferences drive_read(const json::Json& j, std::type_identity<Preferences>);

}  // namespace drive::desktop
