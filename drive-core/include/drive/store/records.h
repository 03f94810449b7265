// The records a drive's state store holds and hands out: the tree selector,
// pins, local index entries, queued operations and imports. Plain values; any
// thread. Their tables are described in store/schema.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/index.h"
#include "drive/core/model.h"
#include "drive/core/result.h"
#include "drive/op/op.h"
#include "drive/core/node_map.h"

namespace drive {

// One of a drive's three node trees.
enum class Tree : std::uint8_t {
  Remote = 0,  // "remote_nodes": the service's tree as last pulled
  Local = 1,   // "local_nodes": the disk's tree as last scanned
  Synced = 2,  // "synced_nodes": what both sides last agreed on
};

inline constexpr std::array<Tree, 3> kTrees = {Tree::Remote, Tree::Local, Tree::Synced};

// The table that holds the tree.
std::string_view table_of(Tree tree);

// The three trees of a snapshot or staged view, indexed by Tree.
struct Trees {
  std::array<NodeMap, 3> maps;

  NodeMap& operator[](Tree t) { return maps[static_cast<std::size_t>(t)]; }
  const NodeMap& operator[](Tree t) const { return maps[static_cast<std::size_t>(t)]; }
  friend bool operator==(const Trees&, const Trees&) = default;
};

enum class PinKind : std::uint8_t { Pinned = 0, Cached = 1, Excluded = 2 };

// "pinned", "cached", "excluded".
std::string_view to_string(PinKind kind);
// Exact, case-sensitive; any other text is Error::InvalidValue "pin kind {text}".
Result<PinKind> parse_pin_kind(std::string_view text);

struct Pin {
  NodeId node_id;
  PinKind kind = PinKind::Pinned;
  std::int64_t created_at = 0;  // ms since the epoch
  std::int64_t used_at = 0;     // ms; commits keep the larger of stored and written
  friend bool operator==(const Pin&, const Pin&) = default;
};

using Pins = std::map<NodeId, Pin>;

enum class OpState : std::uint8_t {
  Pending = 0,     // waiting to be claimed
  InFlight = 1,    // claimed by the executor
  Unresolved = 2,  // failed or released after an attempt; waits for its retry time
};

// "pending", "in_flight", "unresolved".
std::string_view to_string(OpState state);
// Exact, case-sensitive; any other text is Error::InvalidValue "op state {text}".
Result<OpState> parse_op_state(std::string_view text);

// One queued operation.
struct PendingOp {
  OpId id;
  Op payload;
  OpState state = OpState::Pending;
  std::uint32_t attempts = 0;
  std::int64_t next_attempt_at = 0;
  std::optional<std::string> last_error;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> claimed_at;  // only while in flight
  bool needs_replan = false;

  NodeId node_id() const { return payload.node_id(); }
  std::string dedupe_key() const { return payload.dedupe_key(); }
  std::string_view kind_name() const { return payload.kind_name(); }

  friend bool operator==(const PendingOp&, const PendingOp&) = default;
};

using ImportId = BasicId<struct ImportIdTag>;

// One queued import; the runner interprets it, the store only keeps it.
struct Import {
  ImportId id;
  NodeId parent_id;
  std::string name;
  std::string source;
  std::int64_t created_at = 0;
  std::vector<std::string> folders;
  bool keep = true;
  bool replaces = false;
  friend bool operator==(const Import&, const Import&) = default;
};

std::ostream& operator<<(std::ostream& os, Tree tree);
std::ostream& operator<<(std::ostream& os, PinKind kind);
std::ostream& operator<<(std::ostream& os, OpState state);

}  // namespace drive
