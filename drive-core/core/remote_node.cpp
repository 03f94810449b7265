/*
 * Turns a node's JSON into an ApiNode and flattens that into a RemoteNode. The readers settle
 * which members are required, defaulted or optional, and to_json writes the same members back.
 * RemoteNode::from lifts the revision's hash, id and size out of the nested record and picks one
 * modification time.
 */
#include "drive/core/remote_node.h"

#include "drive/core/time.h"

namespace drive {

ApiRevision drive_read(const json::Json& j, std::type_identity<ApiRevision>) {
  json::Object o(j, "struct ApiRevision");
  ApiRevision r;
  r.id = o.req<RevisionId>("id");
  r.content_hash = o.req<ContentHash>("contentHash");
  // A missing size becomes 0, but a null one fails the read; opt members take both as none.
  r.size = o.def<std::int64_t>("size", 0);
  r.mime_type = o.def<std::string>("mimeType", "");
  r.created_at = o.opt<std::string>("createdAt");
  return r;
}

ApiNode drive_read(const json::Json& j, std::type_identity<ApiNode>) {
  json::Object o(j, "struct ApiNode");
  ApiNode n;
  n.id = o.req<NodeId>("id");
  n.parent_id = o.opt<NodeId>("parentId");
  n.kind = o.req<NodeKind>("kind");
  n.name = o.def<std::string>("name", "");
  n.version = o.req<std::int64_t>("version");
  n.revision = o.opt<ApiRevision>("revision");
  n.trashed_at = o.opt<std::string>("trashedAt");
  n.updated_at = o.opt<std::string>("updatedAt");
  return n;
}

void to_json(json::Json& j, const ApiRevision& r) {
  j = json::Json::object();
  j["id"] = r.id;
  j["contentHash"] = r.content_hash;
  j["size"] = r.size;
  j["mimeType"] = r.mime_type;
  j["createdAt"] = r.created_at;
}

void to_json(json::Json& j, const ApiNode& n) {
  j = json::Json::object();
  j["id"] = n.id;
  j["parentId"] = n.parent_id;
  j["kind"] = std::string(to_string(n.kind));
  j["name"] = n.name;
  j["version"] = n.version;
  if (n.revision) j["revision"] = *n.revision; else j["revision"] = nullptr;
  j["trashedAt"] = n.trashed_at;
  j["updatedAt"] = n.updated_at;
}

RemoteNode RemoteNode::from(ApiNode api) {
  RemoteNode r;
  r.node.id = api.id;
  r.node.parent_id = api.parent_id;
  r.node.name = std::move(api.name);
  r.node.kind = api.kind;
  r.node.version = api.version;
  // Picked by presence, not validity: a createdAt wins over updatedAt even when it does not parse,
  // which leaves no time. It points into api, so it must not outlive it.
  const std::string* stamp = nullptr;
  if (api.revision) {
    r.node.content_hash = api.revision->content_hash;
    r.node.revision_id = api.revision->id;
    r.size = api.revision->size;
    if (api.revision->created_at) stamp = &*api.revision->created_at;
  }
  if (stamp == nullptr && api.updated_at) stamp = &*api.updated_at;
  if (stamp != nullptr) r.modified_at = time::parse_rfc3339(*stamp);
  // Any text counts, even an empty one.
  r.trashed = api.trashed_at.has_value();
  return r;
}

}  // namespace drive
