// Fixed records shared by the operation tests.
#pragma once

#include <string>

#include "drive/op/op.h"

namespace drive::op_testing {

// 64 hex digits, which is 32 bytes.
inline constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// 0190a000-0000-7000-8000-000000000NNN
inline NodeId node(int n) {
  // Pads the number with zeros to the 12 digits of the last group, so node(42) ends in
  // 000000000042.
  std::string text = "0190a000-0000-7000-8000-" + std::string(12 - std::to_string(n).size(), '0') + std::to_string(n);
  return NodeId::from_str(text).value();
}

// Uses the same UUID text as node(n), only under another id type.
inline RevisionId revision(int n) { return node(n).as<RevisionId>(); }

inline NodeState file(int n, std::string name, std::int64_t version) {
  NodeState s;
  s.id = node(n);
  s.parent_id = node(100);
  s.name = std::move(name);
  s.kind = NodeKind::File;
  s.content_hash = ContentHash::from_hex(kHash).value();
  // The offset keeps revision ids apart from the small node numbers: file(1, ...) carries revision
  // 201.
  s.revision_id = revision(200 + n);
  s.version = version;
  return s;
}

// Content hash and revision stay unset, which the JSON tests expect to be written as null.
inline NodeState folder(int n, std::string name) {
  NodeState s;
  s.id = node(n);
  s.parent_id = node(100);
  s.name = std::move(name);
  s.kind = NodeKind::Folder;
  s.version = 1;
  return s;
}

}  // namespace drive::op_testing
