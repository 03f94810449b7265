/*
 * Translates the records for uploading and downloading file blocks between JSON and structs. The
 * drive_read overloads decode upload plans, manifests and conflicts, while to_json and
 * missing_blocks_body() build request bodies. endpoints_test.cpp compares those bodies as text, so
 * the order in which members are assigned is part of the result.
 */
#include "drive/remote/block_records.h"

namespace drive {

namespace {

// Plans and manifests carry the gateway members at their own top level, so this reads from the
// object the caller has already opened. The URL is required; the token may be absent.
BlockGateway read_gateway(const json::Object& o) {
  BlockGateway g;
  g.url = o.req<std::string>("gatewayUrl");
  g.token = o.def<std::string>("transferToken", "");
  return g;
}

}  // namespace

void to_json(json::Json& j, const ConflictOrigin& origin) {
  j = json::Json::object();
  j["nodeId"] = origin.node_id;
  j["reason"] = origin.reason;
}

void to_json(json::Json& j, const CommitRevision& r) {
  j = json::Json::object();
  j["revisionId"] = r.revision_id;
  j["uploadSessionId"] = r.upload_session_id;
  j["nodeId"] = r.node_id;
  j["parentId"] = r.parent_id;
  j["name"] = r.name;
  // Without a base revision this member is still sent, as null, whereas conflictOf below is left
  // out entirely.
  j["baseRevisionId"] = r.base_revision_id;
  j["size"] = r.size;
  j["contentHash"] = r.content_hash;
  j["mimeType"] = r.mime_type;
  // Order and repeats are kept: a file holding the same block twice lists its hash twice.
  j["blocks"] = r.blocks;
  if (r.conflict_of) j["conflictOf"] = *r.conflict_of;
}

UploadPlan drive_read(const json::Json& j, std::type_identity<UploadPlan>) {
  json::Object o(j, "struct ApiUploadPlan");
  UploadPlan p;
  p.upload_session_id = o.req<UploadSessionId>("uploadSessionId");
  p.missing = o.req<std::vector<ContentHash>>("missing");
  p.gateway = read_gateway(o);
  return p;
}

ManifestBlock drive_read(const json::Json& j, std::type_identity<ManifestBlock>) {
  json::Object o(j, "struct ApiManifestBlock");
  ManifestBlock b;
  b.hash = o.req<ContentHash>("hash");
  b.size = o.req<std::uint32_t>("size");
  return b;
}

Manifest drive_read(const json::Json& j, std::type_identity<Manifest>) {
  json::Object o(j, "struct ApiManifest");
  Manifest m;
  m.revision_id = o.req<RevisionId>("revisionId");
  m.size = o.req<std::uint64_t>("size");
  m.blocks = o.req<std::vector<ManifestBlock>>("blocks");
  m.gateway = read_gateway(o);
  return m;
}

OpenConflict drive_read(const json::Json& j, std::type_identity<OpenConflict>) {
  json::Object o(j, "struct ApiConflict");
  OpenConflict c;
  c.node_id = o.req<NodeId>("originalId");
  // The copy is a nested object of which the id alone is read. Using required() makes a missing
  // copy an error.
  json::Object copy(o.required("copy"), "struct ApiConflictCopy");
  c.copy_id = copy.req<NodeId>("id");
  return c;
}

json::Json missing_blocks_body(const std::vector<BlockDeclaration>& blocks,
                               const std::optional<NodeId>& target) {
  // Starting from an array makes an empty block list come out as [] and not as null.
  json::Json list = json::Json::array();
  for (const auto& b : blocks) {
    json::Json item = json::Json::object();
    item["hash"] = b.hash;
    item["size"] = b.size;
    list.push_back(std::move(item));
  }
  json::Json body = json::Json::object();
  body["blocks"] = std::move(list);
  // Without a target the member is left out, not sent as null.
  if (target) body["targetId"] = *target;
  return body;
}

}  // namespace drive
