// Records that move file content: the blocks offered for upload, the plan and
// manifest the server answers with (each naming a block gateway and its
// transfer token), the revision commit body and open conflict pairs. Plain
// values; a BlockGateway holds a secret and is never printed.
//
// Wire forms read here (unknown members ignored, duplicates and wrong types
// fail the whole body):
//   plan      {"uploadSessionId": UUID, "missing": [hash], "transferToken":
//              text (missing: empty; null fails), "gatewayUrl": text}
//   manifest  {"revisionId": UUID, "size": u64, "blocks": [{"hash", "size":
//              u32}], "transferToken", "gatewayUrl"} as for the plan
//   conflicts {"items": [{"originalId": UUID, "copy": {"id": UUID}}]}
// The commit body is written with the keys "revisionId", "uploadSessionId",
// "nodeId", "parentId", "name", "baseRevisionId" (null when absent), "size",
// "contentHash", "mimeType", "blocks", "conflictOf" (left out when absent),
// in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/core/model.h"

namespace drive {

using UploadSessionId = BasicId<struct UploadSessionIdTag>;

// One distinct block of a file offered for upload.
struct BlockDeclaration {
  ContentHash hash;
  std::uint32_t size = 0;
  friend bool operator==(const BlockDeclaration&, const BlockDeclaration&) = default;
};

// One transfer's access to the block gateway.
struct BlockGateway {
  std::string url;
  std::string token;
  friend bool operator==(const BlockGateway&, const BlockGateway&) = default;
};

struct UploadPlan {
  UploadSessionId upload_session_id;
  std::vector<ContentHash> missing;  // body order
  BlockGateway gateway;
  friend bool operator==(const UploadPlan&, const UploadPlan&) = default;
};

struct ManifestBlock {
  ContentHash hash;
  std::uint32_t size = 0;
  friend bool operator==(const ManifestBlock&, const ManifestBlock&) = default;
};

// A revision's blocks in file order; a repeated block appears at each place.
struct Manifest {
  RevisionId revision_id;
  std::uint64_t size = 0;
  std::vector<ManifestBlock> blocks;
  BlockGateway gateway;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The node a conflicted copy was made from, and why. ConflictReason lives
// with the node model ("edit" / "name").
struct ConflictOrigin {
  NodeId node_id;
  ConflictReason reason = ConflictReason::Edit;
  friend bool operator==(const ConflictOrigin&, const ConflictOrigin&) = default;
};

struct CommitRevision {
  RevisionId revision_id;
  UploadSessionId upload_session_id;
  NodeId node_id;
  NodeId parent_id;
  std::string name;
  std::optional<RevisionId> base_revision_id;
  std::uint64_t size = 0;
  ContentHash content_hash;
  std::string mime_type;
  std::vector<ContentHash> blocks;  // file order, repeats kept
  std::optional<ConflictOrigin> conflict_of;
  friend bool operator==(const CommitRevision&, const CommitRevision&) = default;
};

// An open conflict pair: the original node and its conflicted copy.
struct OpenConflict {
  NodeId node_id;
  NodeId copy_id;
  friend bool operator==(const OpenConflict&, const OpenConflict&) = default;
};

void to_json(json::Json& j, const ConflictOrigin& origin);
void to_json(json::Json& j, const CommitRevision& revision);
// Read as "struct ApiUploadPlan", "struct ApiManifest", "struct
// ApiManifestBlock", "struct ApiConflict".
UploadPlan drive_read(const json::Json& j, std::type_identity<UploadPlan>);
ManifestBlock drive_read(const json::Json& j, std::type_identity<ManifestBlock>);
Manifest drive_read(const json::Json& j, std::type_identity<Manifest>);
OpenConflict drive_read(const json::Json& j, std::type_identity<OpenConflict>);

// The body of the missing-blocks request: {"blocks": [{"hash", "size"}],
// "targetId"?}, keys ascending as for every free object body.
json::Json missing_blocks_body(const std::vector<BlockDeclaration>& blocks,
                               const std::optional<NodeId>& target);

}  // namespace drive
