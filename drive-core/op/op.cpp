/*
 * Gives each operation kind its stored name and each operation its subject node, and joins the two
 * into the dedupe key. The names serve both directions, from kind to text and back.
 */
#include "drive/op/op.h"

namespace drive {

namespace {

// Indexed by the numeric value of OpKind, so the order must follow the enum. A swapped pair would
// still compile, but would change what stored records mean.
constexpr std::array<std::string_view, kOpKindCount> kNames = {
    "create_remote", "create_local", "upload",      "download",       "move_remote",
    "move_local",    "delete_remote", "delete_local", "conflict_copy", "mark_synced",
    "forget_synced", "restore_remote", "adopt",      "conflict_rename", "evict",
};

// The subject node of each kind.
template <class T>
NodeId subject(const T& o) {
  if constexpr (requires { o.node; }) {
    return o.node.id;
  } else if constexpr (std::is_same_v<T, op::ConflictCopy>) {
    // This kind and Adopt carry two records and no member called node, so the choice is spelled
    // out: the remote record here, the local one for Adopt.
    return o.remote.id;
  } else if constexpr (std::is_same_v<T, op::Adopt>) {
    return o.local.id;
  } else {
    return o.id;
  }
}

}  // namespace

std::string_view to_string(OpKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : std::string_view("unknown");
}

std::optional<OpKind> parse_op_kind(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<OpKind>(i);
  return std::nullopt;
}

NodeId Op::node_id() const {
  return visit([](const auto& o) { return subject(o); });
}

std::string Op::dedupe_key() const {
  std::string key(kind_name());
  key += ':';
  key += node_id().to_string();
  return key;
}

std::ostream& operator<<(std::ostream& os, const Op& op) {
  json::Json j = op;
  // The replace handler keeps printing from throwing on a name that is not valid UTF-8.
  return os << j.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

bool writes_to_service(OpKind kind) {
  switch (kind) {
    case OpKind::CreateRemote:
    case OpKind::Upload:
    case OpKind::MoveRemote:
    case OpKind::DeleteRemote:
    case OpKind::RestoreRemote:
      return true;
    // A kind added to the enum counts as not writing until it is listed above.
    default:
      return false;
  }
}

}  // namespace drive
