// Node records: what the remote, local and synced trees hold. Plain values.
//
// JSON form of NodeState (embedded in queued operations): a compact object
// with "id", "parent_id", "name", "kind", "content_hash", "revision_id",
// "version" in this order, absent optionals written as null. Reading requires
// "id", "name", "kind" and "version"; the three optionals may be null or
// missing.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive {

enum class NodeKind : std::uint8_t { Folder = 0, File = 1 };

std::string_view to_string(NodeKind kind);
Result<NodeKind> parse_node_kind(std::string_view text);

struct NodeState {
  NodeId id;
  std::optional<NodeId> parent_id;
  std::string name;
  NodeKind kind = NodeKind::File;
  std::optional<ContentHash> content_hash;
  std::optional<RevisionId> revision_id;
  std::int64_t version = 0;

  bool is_folder() const { return kind == NodeKind::Folder; }
  bool is_file() const { return kind == NodeKind::File; }
  friend bool operator==(const NodeState&, const NodeState&) = default;
};

std::ostream& operator<<(std::ostream& os, const NodeState& node);

// Kinds of entries of the service's change feed; only ever read.
enum class ChangeOp : std::uint8_t { Create, Update, Move, Trash, Restore, Purge };

std::string_view to_string(ChangeOp op);

// Why an item is a conflicted copy: both sides edited it, or two names clash.
enum class ConflictReason : std::uint8_t { Edit = 0, Name = 1 };

std::string_view to_string(ConflictReason reason);
Result<ConflictReason> parse_conflict_reason(std::string_view text);

void to_json(json::Json& j, NodeKind kind);
void to_json(json::Json& j, const NodeState& node);
NodeKind drive_read(const json::Json& j, std::type_identity<NodeKind>);
NodeState drive_read(const json::Json& j, std::type_identity<NodeState>);
ChangeOp drive_read(const json::Json& j, std::type_identity<ChangeOp>);
void to_json(json::Json& j, ConflictReason reason);
ConflictReason drive_read(const json::Json& j, std::type_identity<ConflictReason>);

}  // namespace drive
