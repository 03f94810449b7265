// StoreError: a failure of the keyring behind the vault. Two kinds:
//   Unavailable  there is no usable keyring back end (nobody owns the
//                service's bus name, the operation is not supported);
//   Refused      the keyring is there but did not do what was asked
//                (locked, access denied, service failure, bad data,
//                several entries).
// `text` is the keyring client's own description; it never holds a secret.
// Plain value.
#pragma once

#include <cstdint>
#include <string>

namespace drive::desktop {

struct StoreError {
  enum class Kind : std::uint8_t { Unavailable = 0, Refused = 1 };
  Kind kind = Kind::Refused;
  std::string text;

  static StoreError unavailable(std::string text) { return {Kind::Unavailable, std::move(text)}; }
  static StoreError refused(std::string text) { return {Kind::Refused, std::move(text)}; }
  friend bool operator==(const StoreError&, const StoreError&) = default;
};

// The debug form of the one standard-error line of the vault: the kind's
// name, then the text in double quotes with quotes, backslashes and control
// characters escaped, in parentheses: Refused("the keyring is locked").
std::string debug(const StoreError& error);

}  // namespace drive::desktop
