// Remote node records: the service's ApiNode / ApiRevision wire records and
// RemoteNode, the one shape in which the rest of the engine carries a node
// the service sent. Plain values.
//
// ApiNode members: "id", "parentId" (null: no parent), "kind", "name"
// (missing: empty; null fails), "version", "revision" (ApiRevision or null),
// "trashedAt" (present and not null: trashed), "updatedAt".
// ApiRevision members: "id", "contentHash", "size" (missing: 0), "mimeType"
// (missing: empty), "createdAt".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drive/core/model.h"

namespace drive {

struct ApiRevision {
  RevisionId id;
  ContentHash content_hash;
  std::int64_t size = 0;
  std::string mime_type;
  std::optional<std::string> created_at;
  friend bool operator==(const ApiRevision&, const ApiRevision&) = default;
};

struct ApiNode {
  NodeId id;
  std::optional<NodeId> parent_id;
  NodeKind kind = NodeKind::File;
  std::string name;
  std::int64_t version = 0;
  std::optional<ApiRevision> revision;
  std::optional<std::string> trashed_at;
  std::optional<std::string> updated_at;
  friend bool operator==(const ApiNode&, const ApiNode&) = default;
};

struct RemoteNode {
  NodeState node;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> modified_at;
  bool trashed = false;

  static RemoteNode from(ApiNode api);
  friend bool operator==(const RemoteNode&, const RemoteNode&) = default;
};

ApiRevision drive_read(const json::Json& j, std::type_identity<ApiRevision>);
ApiNode drive_read(const json::Json& j, std::type_identity<ApiNode>);
void to_json(json::Json& j, const ApiRevision& r);
void to_json(json::Json& j, const ApiNode& n);

}  // namespace drive
