/*
 * Takes file content from upload plan to committed revision and back out as a manifest, all
 * against one drive's block store. plan_upload names the blocks to send and opens the session that
 * commit_revision later requires; the commit rebuilds size and hash from the stored blocks, then
 * updates the tree, the change record and the conflict list. The block sizes measured at commit
 * are what manifest later reports. Refusals are returned before the drive is modified, so a failed
 * commit leaves the tree and revisions as they were.
 */
#include "content_ops.h"

#include <set>

#include "drive/core/time.h"
#include "node_ops.h"

namespace drive::fake {

// The unnamed std::type_identity parameter carries no data; it only selects the overload for the
// type to be read.
Declaration drive_read(const json::Json& j, std::type_identity<Declaration>) {
  json::Object o(j, "struct BlockDeclaration");
  return Declaration{o.req<ContentHash>("hash"), o.req<std::uint32_t>("size")};
}

CommitRequest drive_read(const json::Json& j, std::type_identity<CommitRequest>) {
  json::Object o(j, "struct CommitRevision");
  CommitRequest c;
  c.revision_id = o.req<RevisionId>("revisionId");
  c.upload_session = o.req<UploadSessionId>("uploadSessionId");
  c.node = o.req<NodeId>("nodeId");
  c.parent = o.req<NodeId>("parentId");
  c.name = o.req<std::string>("name");
  c.base = o.opt<RevisionId>("baseRevisionId");
  c.size = o.req<std::uint64_t>("size");
  c.content_hash = o.req<ContentHash>("contentHash");
  c.mime_type = o.req<std::string>("mimeType");
  c.blocks = o.req<std::vector<ContentHash>>("blocks");
  // A missing conflictOf and an explicit null both leave conflict_of empty. The reason is checked
  // against the two known words but not kept in the request.
  if (const json::Json* origin = o.find("conflictOf"); origin != nullptr && !origin->is_null()) {
    json::Object co(*origin, "struct ConflictOrigin");
    c.conflict_of = co.req<NodeId>("nodeId");
    std::string reason = co.req<std::string>("reason");
    if (reason != "edit" && reason != "name") json::fail("unknown conflict reason");
  }
  return c;
}

Outcome<Plan> plan_upload(State& state, Drive& drive, const std::vector<Declaration>& blocks,
                          const std::optional<NodeId>& target) {
  // Both limits are inclusive: 4096 declarations pass, and so does a block of exactly 4 << 20 =
  // 4194304 bytes.
  if (blocks.size() > kMaxDeclarations) return refuse(413, "too_many_blocks", "at most 4096 blocks per upload");
  for (const Declaration& d : blocks)
    if (d.size > kMaxBlockSize) return refuse(422, "block_too_large", "a block holds at most 4 MiB");
  if (target && drive.tree.find(*target) == nullptr) return refuse(404, "not_found", "no such target");
  Plan plan;
  // Keeps a hash declared twice from being requested twice. With A, A, B declared and B already
  // stored, missing holds just one A.
  std::set<ContentHash> seen;
  for (const Declaration& d : blocks)
    if (seen.insert(d.hash).second && drive.blocks.count(d.hash) == 0) plan.missing.push_back(d.hash);
  std::int64_t now = state.now();
  plan.session = state.uploads.open_session(drive.id, now);
  // The flag is true for this upload token and false for the download token that manifest issues.
  plan.token = state.uploads.issue_token(drive.id, true, now);
  return plan;
}

namespace {

// Builds the revision from what the drive really holds, without changing the drive. Blocks are
// hashed in the order listed, and a repeated hash counts each time: a 4 MiB block listed twice
// needs a size of 8388608. An empty list passes only with size 0 and the content hash of empty
// input.
Outcome<Revision> check_content(State& state, const Drive& drive, const CommitRequest& c) {
  if (!state.uploads.session_valid(c.upload_session, drive.id, state.now()))
    return refuse(409, "retry_upload", "the upload session is not known or has expired");
  Revision r;
  r.id = c.revision_id;
  r.node = c.node;
  r.content_hash = c.content_hash;
  r.size = static_cast<std::int64_t>(c.size);
  r.mime_type = c.mime_type;
  r.created_ms = state.now();
  r.blocks = c.blocks;
  Hasher whole;
  std::uint64_t total = 0;
  for (const ContentHash& h : c.blocks) {
    auto it = drive.blocks.find(h);
    if (it == drive.blocks.end()) return refuse(409, "retry_upload", "block " + h.to_hex() + " is missing");
    whole.update(it->second.data(), it->second.size());
    total += it->second.size();
    // Stays parallel to r.blocks, one size per listed block; manifest indexes both with the same
    // counter.
    r.block_sizes.push_back(static_cast<std::uint32_t>(it->second.size()));
  }
  if (total != c.size) return refuse(422, "size_mismatch", "the blocks do not add up to the size");
  if (whole.finalize() != c.content_hash)
    return refuse(422, "content_hash_mismatch", "the blocks do not hash to the content hash");
  return r;
}

}  // namespace

Outcome<ApiNode> commit_revision(State& state, Drive& drive, const Actor& actor, const CommitRequest& c,
                                 bool* created) {
  *created = false;
  // Must come before the session check, so that a repeated commit succeeds even after its upload
  // session has expired. The answer describes the file as it is now, which may already be past
  // this revision, and created stays false.
  if (auto seen = drive.revisions.find(c.revision_id); seen != drive.revisions.end()) {
    const Node* n = drive.tree.find(seen->second.node);
    if (seen->second.node == c.node && n != nullptr) return api_node(drive, *n);
    return refuse(409, "revision_id_taken", "the revision id is used by another file");
  }
  auto content = check_content(state, drive, c);
  if (!content) return content.refusal();
  Node* existing = drive.tree.find(c.node);
  if (existing != nullptr) {
    if (!existing->live()) return refuse(404, "not_found", "the file is in the trash");
    if (existing->is_folder()) return refuse_with(409, "not_a_file", "the node is a folder", drive, *existing);
    // Both sides may lack a value in the comparison, so a commit that names no base is also stale
    // once the file has a revision.
    if (c.base != existing->revision)
      return refuse_with(409, "stale_base", "the file has a newer revision", drive, *existing);
  } else if (c.base) {
    return refuse(404, "not_found", "no such file");
  }
  // The last check that can refuse. Everything below modifies the drive, so a new check belongs
  // above this point.
  auto place = check_place(state, drive, c.parent, c.name, c.node);
  if (!place) return place.refusal();

  drive.revisions.insert_or_assign(c.revision_id, std::move(*content));
  // existing is left null for a new file, because the change op and the created flag are derived
  // from it further down.
  Node* n = existing;
  if (n == nullptr) {
    Node fresh;
    fresh.id = c.node;
    fresh.kind = NodeKind::File;
    // The shared increment below raises this to 1, so a new file starts at version 1, while an
    // existing file at version 4 moves to 5.
    fresh.version = 0;
    n = &drive.tree.insert(std::move(fresh));
  }
  drive.tree.set_parent(*n, c.parent);
  n->name = c.name;
  n->revision = c.revision_id;
  n->version += 1;
  n->updated_ms = state.now();
  // Recorded only after parent, name, revision, version and time are set, so the change describes
  // the finished node.
  record(state, drive, existing == nullptr ? ChangeOp::Create : ChangeOp::Update, *n, actor);
  // A conflict is noted only when the named original is another node still present in the tree.
  // Otherwise the commit goes through as an ordinary one.
  if (c.conflict_of && *c.conflict_of != c.node && drive.tree.find(*c.conflict_of) != nullptr) {
    Conflict made;
    made.original = *c.conflict_of;
    made.copy = c.node;
    made.created_ms = state.now();
    drive.conflicts.push_back(std::move(made));
    close_conflicts(drive);
  }
  *created = existing == nullptr;
  return api_node(drive, *n);
}

// When a node is given, the revision must belong to it; a revision of another file gets the same
// 404 as an unknown one. Without a node, any revision of the drive is served, including superseded
// ones.
Outcome<json::Json> manifest(State& state, Drive& drive, const RevisionId& revision,
                             const std::optional<NodeId>& node) {
  auto it = drive.revisions.find(revision);
  if (it == drive.revisions.end() || (node && it->second.node != *node))
    return refuse(404, "not_found", "no such revision");
  const Revision& r = it->second;
  json::Json blocks = json::Json::array();
  for (std::size_t i = 0; i < r.blocks.size(); ++i)
    blocks.push_back(json::Json{{"hash", r.blocks[i].to_hex()}, {"size", r.block_sizes[i]}});
  json::Json body;
  body["revisionId"] = r.id.to_string();
  body["size"] = r.size;
  body["blocks"] = std::move(blocks);
  body["transferToken"] = state.uploads.issue_token(drive.id, false, state.now());
  body["gatewayUrl"] = state.gateway_url;
  return body;
}

namespace {

// One side of a conflict as the page's conflict screen reads it.
json::Json conflict_version(const Drive& drive, const NodeId& id) {
  const Node* n = drive.tree.find(id);
  // A node no longer in the tree is reduced to its id, so the entry can still be listed.
  if (n == nullptr) return json::Json{{"id", id.to_string()}};
  ApiNode a = api_node(drive, *n);
  json::Json v{{"id", id.to_string()}, {"name", n->name}, {"updatedAt", a.updated_at.value_or("")}};
  if (n->parent) v["parentId"] = n->parent->to_string();
  // Becomes JSON null when the node has no revision, so the key is present for every node found.
  v["revision"] = a.revision ? json::Json{{"id", a.revision->id}, {"size", a.revision->size}} : json::Json();
  return v;
}

}  // namespace

// Fields without a value are sent as null and not left out: device when no device name was stored,
// original once it is marked gone, and createdBy in every entry.
json::Json open_conflicts(const Drive& drive) {
  json::Json items = json::Json::array();
  for (const Conflict& c : drive.conflicts) {
    json::Json device = c.device.empty() ? json::Json() : json::Json{{"name", c.device}, {"platform", "linux"}};
    items.push_back(json::Json{{"id", c.id},
                               {"originalId", c.original.to_string()},
                               {"reason", c.reason},
                               {"device", device},
                               {"createdBy", json::Json()},
                               {"createdAt", time::rfc3339(c.created_ms)},
                               {"original", c.original_gone ? json::Json() : conflict_version(drive, c.original)},
                               {"copy", conflict_version(drive, c.copy)}});
  }
  return json::Json{{"items", std::move(items)}};
}

}  // namespace drive::fake
