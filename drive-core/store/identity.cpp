/*
 * Turns a store identity (server, account, namespace) into a hash key, a readable string, JSON and
 * the store's file name. Since file_name is built on key(), a change to what key() hashes would
 * give existing stores another name.
 */
#include "drive/store/identity.h"

#include "drive/core/hash.h"

namespace drive {

// The zero byte marks where the server text ends, so characters cannot shift between it and the
// account bytes and yield the same hash input.
std::string StoreIdentity::key() const {
  Hasher h;
  h.update(server.data(), server.size());
  const std::uint8_t zero = 0;
  h.update(&zero, 1);
  h.update(account.bytes().data(), account.bytes().size());
  h.update(namespace_id.bytes().data(), namespace_id.bytes().size());
  return h.finalize().to_hex();
}

std::string StoreIdentity::to_string() const {
  return server + "/" + account.to_string() + "/" + namespace_id.to_string();
}

void to_json(json::Json& j, const StoreIdentity& identity) {
  j = json::Json::object();
  j["server"] = identity.server;
  j["account"] = identity.account.to_string();
  j["namespace"] = identity.namespace_id.to_string();
}

StoreIdentity drive_read(const json::Json& j, std::type_identity<StoreIdentity>) {
  if (j.is_array()) {
    if (j.size() != 3)
      json::fail("invalid length " + std::to_string(j.size()) + ", expected struct StoreIdentity with 3 elements");
    return StoreIdentity{json::get<std::string>(j[0]), json::get<AccountId>(j[1]), json::get<NamespaceId>(j[2])};
  }
  json::Object o(j, "struct StoreIdentity");
  return StoreIdentity{o.req<std::string>("server"), o.req<AccountId>("account"), o.req<NamespaceId>("namespace")};
}

namespace store {
std::string file_name(const StoreIdentity& identity) { return identity.key() + ".sqlite"; }
}  // namespace store

}  // namespace drive
