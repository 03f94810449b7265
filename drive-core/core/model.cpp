/*
 * Gives the model's enums and NodeState their text and JSON forms. NodeKind and ConflictReason can
 * be read in two ways: the parse_ functions return a Result for plain text, while drive_read
 * throws through json::fail and so belongs inside a JSON read. Matching is exact, including letter
 * case, and the readers accept what to_string writes.
 */
#include "drive/core/model.h"

namespace drive {

// Whatever is not Folder is written as `file`, so a new kind needs a branch here and in both
// readers.
std::string_view to_string(NodeKind kind) { return kind == NodeKind::Folder ? "folder" : "file"; }

Result<NodeKind> parse_node_kind(std::string_view text) {
  if (text == "folder") return NodeKind::Folder;
  if (text == "file") return NodeKind::File;
  return Error::invalid_value("node kind " + std::string(text));
}

std::string_view to_string(ChangeOp op) {
  // With no default label, a compiler can warn when an enumerator has no case. The return below is
  // reached only by a value that is none of the six.
  switch (op) {
    case ChangeOp::Create: return "create";
    case ChangeOp::Update: return "update";
    case ChangeOp::Move: return "move";
    case ChangeOp::Trash: return "trash";
    case ChangeOp::Restore: return "restore";
    case ChangeOp::Purge: return "purge";
  }
  return "create";
}

std::string_view to_string(ConflictReason reason) { return reason == ConflictReason::Edit ? "edit" : "name"; }

Result<ConflictReason> parse_conflict_reason(std::string_view text) {
  if (text == "edit") return ConflictReason::Edit;
  if (text == "name") return ConflictReason::Name;
  return Error::invalid_value("conflict reason " + std::string(text));
}

std::ostream& operator<<(std::ostream& os, const NodeState& n) {
  json::Json j = n;
  return os << j.dump();
}

void to_json(json::Json& j, NodeKind kind) { j = std::string(to_string(kind)); }

void to_json(json::Json& j, const NodeState& n) {
  // The order of these lines is the order in the output. An empty optional is written as null
  // rather than left out, so the object has the same seven members each time.
  j = json::Json::object();
  j["id"] = n.id;
  j["parent_id"] = n.parent_id;
  j["name"] = n.name;
  j["kind"] = std::string(to_string(n.kind));
  j["content_hash"] = n.content_hash;
  j["revision_id"] = n.revision_id;
  j["version"] = n.version;
}

NodeKind drive_read(const json::Json& j, std::type_identity<NodeKind>) {
  if (!j.is_string()) json::wrong_type(j, "enum NodeKind");
  const auto& s = j.get_ref<const std::string&>();
  if (s == "folder") return NodeKind::Folder;
  if (s == "file") return NodeKind::File;
  // fail throws, which is why no return follows.
  json::fail("unknown variant, expected `folder` or `file`");
}

ChangeOp drive_read(const json::Json& j, std::type_identity<ChangeOp>) {
  if (!j.is_string()) json::wrong_type(j, "enum ChangeOp");
  const auto& s = j.get_ref<const std::string&>();
  // A new ChangeOp must be added to this list and to the message below; its text comes from
  // to_string.
  static constexpr ChangeOp kAll[] = {ChangeOp::Create, ChangeOp::Update,  ChangeOp::Move,
                                      ChangeOp::Trash,  ChangeOp::Restore, ChangeOp::Purge};
  for (ChangeOp op : kAll)
    if (s == to_string(op)) return op;
  json::fail("unknown variant, expected one of `create`, `update`, `move`, `trash`, `restore`, `purge`");
}

void to_json(json::Json& j, ConflictReason reason) { j = std::string(to_string(reason)); }

ConflictReason drive_read(const json::Json& j, std::type_identity<ConflictReason>) {
  if (!j.is_string()) json::wrong_type(j, "enum ConflictReason");
  const auto& s = j.get_ref<const std::string&>();
  if (s == "edit") return ConflictReason::Edit;
  if (s == "name") return ConflictReason::Name;
  json::fail("unknown variant, expected `edit` or `name`");
}

// The three optionals may be missing or null, and the other members must be present. Reading stops
// at the first fault, so with both id and kind missing the error names id. Unknown members are
// never asked for and so are ignored. No rule between members is checked here: a folder with a
// content_hash reads without error.
NodeState drive_read(const json::Json& j, std::type_identity<NodeState>) {
  json::Object o(j, "struct NodeState");
  NodeState n;
  n.id = o.req<NodeId>("id");
  n.parent_id = o.opt<NodeId>("parent_id");
  n.name = o.req<std::string>("name");
  n.kind = o.req<NodeKind>("kind");
  n.content_hash = o.opt<ContentHash>("content_hash");
  n.revision_id = o.opt<RevisionId>("revision_id");
  n.version = o.req<std::int64_t>("version");
  return n;
}

}  // namespace drive
