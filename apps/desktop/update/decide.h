// Whether an update offer is taken. First match wins: a package URL that is
// not `secure` is Insecure; a current or offered version that is not valid
// Semantic Versioning is BadVersion; a "beta" offer to a user on "stable" is
// WrongChannel (no channel, or "stable", passes; "beta" users take both);
// then, without rollback, only a newer version is taken, with rollback only
// an older one; anything else is NotNewer.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/update/offer.h"

namespace drive::update {

enum class Refusal : std::uint8_t { Insecure, BadVersion, NotNewer, WrongChannel };

// The value's name: "Insecure", "BadVersion", "NotNewer", "WrongChannel".
std::string_view to_string(Refusal refusal);

// None: accepted.
std::optional<Refusal> decide(std::string_view current, const Offer& offer, std::string_view package_url,
                              bool user_on_beta);

}  // namespace drive::update
