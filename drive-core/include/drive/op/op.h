// Op: one planned operation that brings one item of a drive together across
// its remote, local and synced trees. The planner builds them, the store
// queues them (the JSON record below is their only stored form) and the
// executor carries them out.
//
// An Op is a tagged union of fifteen kinds, one struct per kind in namespace
// drive::op. The alternative index of Op::value equals OpKind and is part of
// the contract:
//
//   kind             JSON members after "type"                 subject node
//   create_remote    node                                      node.id
//   create_local     node                                      node.id
//   upload           node, base_revision_id                    node.id
//   download         node                                      node.id
//   move_remote      id, parent_id, name, if_version           id
//   move_local       id, parent_id, name                       id
//   delete_remote    id, if_version                            id
//   delete_local     id                                        id
//   conflict_copy    remote, local, conflict_name              remote.id
//   mark_synced      node                                      node.id
//   forget_synced    id                                        id
//   restore_remote   node                                      node.id
//   adopt            local, remote                             local.id
//   conflict_rename  id, name, conflict_of, reason             id
//   evict            id                                        id
//
// Stored record: one compact JSON object, "type" (the kind name) first, then
// the kind's members in the order above; node members are NodeState objects;
// absent optionals are written as null. Reading: "type" may stand anywhere;
// members are matched by exact name and unknown ones are dropped; every field
// is required except base_revision_id (upload) and parent_id (move_remote,
// move_local), which may be missing or null. Failures name the problem:
// "missing field `x`", "duplicate field `x`", "unknown variant `x`, expected
// one of `create_remote`, ...", "invalid type: ..., expected ...". The reader
// also takes the array form [kind name, field values in order...].
//
// Plain values: a copy shares nothing; no locks; safe to hand to any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/core/model.h"
#include "drive/core/result.h"

namespace drive {

// Declaration order of the kinds; equals the alternative index of Op::value.
enum class OpKind : std::uint8_t {
  CreateRemote = 0,
  CreateLocal = 1,
  Upload = 2,
  Download = 3,
  MoveRemote = 4,
  MoveLocal = 5,
  DeleteRemote = 6,
  DeleteLocal = 7,
  ConflictCopy = 8,
  MarkSynced = 9,
  ForgetSynced = 10,
  RestoreRemote = 11,
  Adopt = 12,
  ConflictRename = 13,
  Evict = 14,
};

inline constexpr std::size_t kOpKindCount = 15;

// Every kind in declaration order.
inline constexpr std::array<OpKind, kOpKindCount> kOpKinds = {
    OpKind::CreateRemote, OpKind::CreateLocal,  OpKind::Upload,        OpKind::Download,
    OpKind::MoveRemote,   OpKind::MoveLocal,    OpKind::DeleteRemote,  OpKind::DeleteLocal,
    OpKind::ConflictCopy, OpKind::MarkSynced,   OpKind::ForgetSynced,  OpKind::RestoreRemote,
    OpKind::Adopt,        OpKind::ConflictRename, OpKind::Evict,
};

// The kind name: "create_remote", ..., "evict".
std::string_view to_string(OpKind kind);
// Exact, case-sensitive match of a kind name; nothing for any other text.
std::optional<OpKind> parse_op_kind(std::string_view name);

// create_remote, upload, move_remote, delete_remote, restore_remote: the
// kinds that write to the service.
bool writes_to_service(OpKind kind);

namespace op {

// An item that exists only on disk (`node`: its local record) is to be
// created on the service.
struct CreateRemote {
  static constexpr OpKind kKind = OpKind::CreateRemote;
  NodeState node;
  friend bool operator==(const CreateRemote&, const CreateRemote&) = default;
};

// An item that exists only on the service (`node`: its remote record) is to
// be created on disk.
struct CreateLocal {
  static constexpr OpKind kKind = OpKind::CreateLocal;
  NodeState node;
  friend bool operator==(const CreateLocal&, const CreateLocal&) = default;
};

// The file's local content (`node`: its local record) becomes a new revision
// on the service; `base_revision_id` is the synced revision the edit started
// from.
struct Upload {
  static constexpr OpKind kKind = OpKind::Upload;
  NodeState node;
  std::optional<RevisionId> base_revision_id;
  friend bool operator==(const Upload&, const Upload&) = default;
};

// The file's remote content (`node`: its remote record) is to be written to
// disk.
struct Download {
  static constexpr OpKind kKind = OpKind::Download;
  NodeState node;
  friend bool operator==(const Download&, const Download&) = default;
};

// Move or rename on the service to the item's place on disk, provided the
// service still has it at `if_version`.
struct MoveRemote {
  static constexpr OpKind kKind = OpKind::MoveRemote;
  NodeId id;
  std::optional<NodeId> parent_id;
  std::string name;
  std::int64_t if_version = 0;
  friend bool operator==(const MoveRemote&, const MoveRemote&) = default;
};

// Move or rename on disk to the item's place on the service.
struct MoveLocal {
  static constexpr OpKind kKind = OpKind::MoveLocal;
  NodeId id;
  std::optional<NodeId> parent_id;
  std::string name;
  friend bool operator==(const MoveLocal&, const MoveLocal&) = default;
};

// Delete on the service, provided the service still has it at `if_version`.
struct DeleteRemote {
  static constexpr OpKind kKind = OpKind::DeleteRemote;
  NodeId id;
  std::int64_t if_version = 0;
  friend bool operator==(const DeleteRemote&, const DeleteRemote&) = default;
};

// Remove from disk.
struct DeleteLocal {
  static constexpr OpKind kKind = OpKind::DeleteLocal;
  NodeId id;
  friend bool operator==(const DeleteLocal&, const DeleteLocal&) = default;
};

// Both sides diverged: `local` is kept as a conflicted copy named
// `conflict_name` and the item takes the state `remote`.
struct ConflictCopy {
  static constexpr OpKind kKind = OpKind::ConflictCopy;
  NodeState remote;
  NodeState local;
  std::string conflict_name;
  friend bool operator==(const ConflictCopy&, const ConflictCopy&) = default;
};

// `node` (the remote record) becomes the synced record; nothing moves.
struct MarkSynced {
  static constexpr OpKind kKind = OpKind::MarkSynced;
  NodeState node;
  friend bool operator==(const MarkSynced&, const MarkSynced&) = default;
};

// Drop the synced record of an item gone on both sides.
struct ForgetSynced {
  static constexpr OpKind kKind = OpKind::ForgetSynced;
  NodeId id;
  friend bool operator==(const ForgetSynced&, const ForgetSynced&) = default;
};

// Put an item deleted on the service but changed on disk back on the service
// from its local record `node`.
struct RestoreRemote {
  static constexpr OpKind kKind = OpKind::RestoreRemote;
  NodeState node;
  friend bool operator==(const RestoreRemote&, const RestoreRemote&) = default;
};

// Join a local and a remote item with different ids into one.
struct Adopt {
  static constexpr OpKind kKind = OpKind::Adopt;
  NodeState local;
  NodeState remote;
  friend bool operator==(const Adopt&, const Adopt&) = default;
};

// Rename item `id` to `name` because it conflicts with `conflict_of`.
struct ConflictRename {
  static constexpr OpKind kKind = OpKind::ConflictRename;
  NodeId id;
  std::string name;
  NodeId conflict_of;
  ConflictReason reason = ConflictReason::Edit;
  friend bool operator==(const ConflictRename&, const ConflictRename&) = default;
};

// Remove the local copy while the item stays on the service.
struct Evict {
  static constexpr OpKind kKind = OpKind::Evict;
  NodeId id;
  friend bool operator==(const Evict&, const Evict&) = default;
};

// Alternative order equals OpKind.
using Variant = std::variant<CreateRemote, CreateLocal, Upload, Download, MoveRemote, MoveLocal, DeleteRemote,
                             DeleteLocal, ConflictCopy, MarkSynced, ForgetSynced, RestoreRemote, Adopt,
                             ConflictRename, Evict>;

template <class T>
concept Kind = requires { T::kKind; } &&
               std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(T::kKind), Variant>, T>;

}  // namespace op

struct Op {
  using CreateRemote = op::CreateRemote;
  using CreateLocal = op::CreateLocal;
  using Upload = op::Upload;
  using Download = op::Download;
  using MoveRemote = op::MoveRemote;
  using MoveLocal = op::MoveLocal;
  using DeleteRemote = op::DeleteRemote;
  using DeleteLocal = op::DeleteLocal;
  using ConflictCopy = op::ConflictCopy;
  using MarkSynced = op::MarkSynced;
  using ForgetSynced = op::ForgetSynced;
  using RestoreRemote = op::RestoreRemote;
  using Adopt = op::Adopt;
  using ConflictRename = op::ConflictRename;
  using Evict = op::Evict;

  op::Variant value;

  // A default Op is a CreateRemote of a default NodeState; it exists so that
  // records holding an Op can be default-constructed.
  Op() = default;
  template <op::Kind T>
  Op(T kind) : value(std::move(kind)) {}  // NOLINT: implicit on purpose
  explicit Op(op::Variant v) : value(std::move(v)) {}

  OpKind kind() const { return static_cast<OpKind>(value.index()); }
  std::string_view kind_name() const { return to_string(kind()); }

  // The node the operation is about (see the table above).
  NodeId node_id() const;
  // "{kind name}:{node id}".
  std::string dedupe_key() const;

  template <op::Kind T>
  bool is() const { return std::holds_alternative<T>(value); }
  template <op::Kind T>
  T* get_if() { return std::get_if<T>(&value); }
  template <op::Kind T>
  const T* get_if() const { return std::get_if<T>(&value); }

  template <class F>
  decltype(auto) visit(F&& f) const { return std::visit(std::forward<F>(f), value); }
  template <class F>
  decltype(auto) visit(F&& f) { return std::visit(std::forward<F>(f), value); }

  friend bool operator==(const Op&, const Op&) = default;
};

// The compact JSON record, for logs and test output.
std::ostream& operator<<(std::ostream& os, const Op& op);

// JSON layer hooks (json::write / json::read<Op>).
void to_json(json::Json& j, const Op& op);
Op drive_read(const json::Json& j, std::type_identity<Op>);

namespace op {

// The stored record. Fails only when a text field holds invalid UTF-8
// (Error::Serialization).
Result<std::string> write(const Op& op);

// Reads one record; white space may surround it. Any problem is
// Error::Serialization with the reader's message; nothing partial is kept.
Result<Op> read(std::string_view text);

}  // namespace op

}  // namespace drive
