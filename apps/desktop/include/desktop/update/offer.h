// The two readings of one answer of the update endpoint.
//
// `Offer` is the program's own: "version" (required text), "notes" (text,
// default empty), "required" and "rollback" (booleans, default false),
// "channel" ("stable", "beta" or null; default none). Members match by exact
// name, others are ignored; a present member of the wrong type (null
// "notes" included) makes the offer unreadable. An array is read by
// position in that order: one to five elements, trailing ones defaulted.
//
// `Release` is the downloader's: "version", "notes", an optional "pub_date"
// and the package's "url" with its "signature" (base64 of a minisign
// signature file), the last two either at the top level or under
// "platforms" → "linux-x86_64".
//
// Failures are Error::Serialization with the reader's description.
#pragma once

#include <optional>
#include <string>

#include "desktop/session/preferences.h"
#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive::update {

inline constexpr const char* kTarget = "linux-x86_64";

struct Offer {
  std::string version;
  std::string notes;
  bool required = false;
  bool rollback = false;
  std::optional<desktop::Channel> channel;
};

struct Release {
  std::string version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

Result<Offer> read_offer(const json::Json& answer);
Result<Release> read_release(const json::Json& answer);

}  // namespace drive::update
