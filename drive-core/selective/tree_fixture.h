// Small trees for the tests: ids whose order follows a number, and records
// built in one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drive/core/hash.h"
#include "drive/core/node_map.h"

namespace drive::testing {

// Ids ordered by `n`; n = 0 is the fixture's drive root.
inline NodeId nid(std::uint32_t n) {
  Uuid bytes{};
  bytes[0] = 0x10;
  bytes[12] = static_cast<std::uint8_t>(n >> 24);
  bytes[13] = static_cast<std::uint8_t>(n >> 16);
  bytes[14] = static_cast<std::uint8_t>(n >> 8);
  bytes[15] = static_cast<std::uint8_t>(n);
  return NodeId::from_bytes(bytes);
}

inline const NodeId kRoot = nid(0);

inline NodeState folder(std::uint32_t n, std::optional<std::uint32_t> parent, std::string name) {
  NodeState s{nid(n), std::nullopt, std::move(name), NodeKind::Folder, std::nullopt, std::nullopt, 1};
  if (parent) s.parent_id = nid(*parent);
  return s;
}

inline NodeState file(std::uint32_t n, std::optional<std::uint32_t> parent, std::string name,
                      std::string content = "x") {
  NodeState s{nid(n), std::nullopt, std::move(name), NodeKind::File, ContentHash::of(content), std::nullopt, 1};
  if (parent) s.parent_id = nid(*parent);
  return s;
}

inline NodeMap tree(std::initializer_list<NodeState> nodes) {
  NodeMap m;
  for (const auto& n : nodes) m.insert_or_assign(n.id, n);
  return m;
}

}  // namespace drive::testing
