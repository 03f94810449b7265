// Versions by Semantic Versioning 2.0.0, ordered for the update decision:
// major, minor and patch numerically; then pre-release by the standard's
// precedence (a pre-release ranks below its release); then build metadata,
// which the standard leaves unordered: none ranks lowest, otherwise the
// dot-separated identifiers compare in turn, digit-only ones by value (at
// equal value the shorter text first) and below any other, other ones in
// ASCII order, and the list that runs out first ranks lower. Two versions
// are equal only when all of this is equal.
//
// Plain values and pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drive::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;
};

// None for text that is not a valid version (leading zeros in a number or a
// numeric pre-release identifier, empty identifiers, characters outside
// [0-9A-Za-z-], a number past 64 bits).
std::optional<Version> parse_version(std::string_view text);

std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace drive::update
