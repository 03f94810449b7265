/*
 * Converts the preferences between JSON and the struct, and decides which strings pass as an
 * install id. Reading takes an object or a positional array and fills in defaults for missing
 * fields, while writing has one fixed layout. A bad field fails the whole read through json::fail,
 * so no half-read record comes back.
 */
#include "desktop/session/preferences.h"

#include <cctype>

namespace drive::desktop {

std::string_view to_string(Channel channel) { return channel == Channel::Beta ? "beta" : "stable"; }

void to_json(json::Json& j, Channel channel) { j = std::string(to_string(channel)); }

namespace {

// The match is exact, so "Beta" fails like an unknown name.
Channel channel_named(const std::string& name) {
  if (name == "stable") return Channel::Stable;
  if (name == "beta") return Channel::Beta;
  json::fail("unknown variant, expected `stable` or `beta`");
}

}  // namespace

// Accepts "beta" and also {"beta":null}; an object needs exactly one key, and its value must be
// null.
Channel drive_read(const json::Json& j, std::type_identity<Channel>) {
  if (j.is_object()) {
    if (j.size() != 1 || !j.begin().value().is_null()) json::fail("invalid channel object");
    return channel_named(j.begin().key());
  }
  return channel_named(json::as_string(j));
}

// Array elements are taken by position: ["beta"] sets just the channel, and a fourth element fails
// the read.
Preferences drive_read(const json::Json& j, std::type_identity<Preferences>) {
  Preferences out;
  if (j.is_array()) {
    if (j.size() > 3) json::fail("invalid length, expected at most 3 elements for struct Preferences");
    if (j.size() > 0) out.channel = json::get<Channel>(j[0]);
    if (j.size() > 1) out.install_id = json::as_string(j[1]);
    if (j.size() > 2) out.launch_at_login_defaulted = json::as_bool(j[2]);
    return out;
  }
  json::Object o(j, "struct Preferences");
  out.channel = o.def<Channel>("channel", Channel::Stable);
  out.install_id = o.def<std::string>("installId", "");
  out.launch_at_login_defaulted = o.def<bool>("launchAtLoginDefaulted", false);
  return out;
}

// Only the id goes through json::dump, since it may need escaping; the rest are fixed words. If
// the dump fails, there is no text at all.
std::optional<std::string> pretty(const Preferences& p) {
  auto id = json::dump(json::Json(p.install_id));
  if (!id) return std::nullopt;
  std::string out;
  out.reserve(128);
  out += "{\n  \"channel\": \"";
  out += to_string(p.channel);
  out += "\",\n  \"installId\": ";
  out += *id;
  out += ",\n  \"launchAtLoginDefaulted\": ";
  out += p.launch_at_login_defaulted ? "true" : "false";
  out += "\n}";
  return out;
}

// The URN prefix may be in any case: a text of 9 + 36 = 45 characters such as "URN:Uuid:..." is
// parsed with the prefix in lower case. Other texts go to the parser unchanged.
bool reads_as_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == kUrn.size() + 36) {
    bool urn = true;
    for (std::size_t i = 0; i < kUrn.size(); ++i) {
      // The cast matters because tolower is undefined for negative char values.
      urn = urn && std::tolower(static_cast<unsigned char>(text[i])) == kUrn[i];
    }
    if (urn) return ids::parse(std::string(kUrn) + std::string(text.substr(kUrn.size()))).ok();
  }
  return ids::parse(text).ok();
}

}  // namespace drive::desktop
