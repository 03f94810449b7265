// StoreIdentity: the server, account and drive one state store belongs to, and
// the file name derived from it. Plain value; any thread.
//
// Key: BLAKE3-256 of the server's UTF-8 bytes, one 0x00 byte, the 16 bytes of
// the account id and the 16 bytes of the namespace id; 64 lowercase hex
// digits. The store file is "{key}.sqlite", so only the same identity finds a
// store (and the statistics archive left by its removal).
//
// JSON (inside the statistics archive): {"server":..,"account":..,"namespace":..}
// in this order; the reader also takes the array form [server, account,
// namespace].
#pragma once

#include <ostream>
#include <string>
#include <type_traits>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive {

struct StoreIdentity {
  // The API server as the caller names it, compared byte for byte.
  std::string server;
  AccountId account;
  // The drive. (Called `namespace` in the stored forms.)
  NamespaceId namespace_id;

  // 64 lowercase hex digits.
  std::string key() const;
  // "{server}/{account}/{namespace}".
  std::string to_string() const;

  friend bool operator==(const StoreIdentity&, const StoreIdentity&) = default;
  friend std::ostream& operator<<(std::ostream& os, const StoreIdentity& id) { return os << id.to_string(); }
};

void to_json(json::Json& j, const StoreIdentity& identity);
StoreIdentity drive_read(const json::Json& j, std::type_identity<StoreIdentity>);

namespace store {
// "{key}.sqlite".
std::string file_name(const StoreIdentity& identity);
}  // namespace store

}  // namespace drive
