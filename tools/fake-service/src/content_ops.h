// Moving file content: upload plans (which declared blocks the drive lacks),
// revision commits, manifests and the list of open conflicts. Shared by the
// HTTP routes and by the helpers that act as another device; the caller
// holds the state lock.
//
// A commit is checked whole before it changes anything: an unknown or
// expired upload session, or a block the drive does not hold, is 409
// "retry_upload" (the client plans and uploads again); sizes or a content
// hash that do not match the blocks are 422 "size_mismatch" /
// "content_hash_mismatch"; a base revision other than the file's current
// one is 409 "stale_base" with the file as "current"; a file that is gone
// while a base is named is 404; a missing parent is 404 "parent_not_found".
// A revision id that was committed before answers the file again (repeated
// commit after a lost answer); used for another file it is 409
// "revision_id_taken".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/json.h"
#include "drive_access.h"
#include "uploads.h"

namespace drive::fake {

inline constexpr std::uint32_t kMaxBlockSize = 4u << 20;
inline constexpr std::size_t kMaxDeclarations = 4096;

struct Declaration {
  ContentHash hash;
  std::uint32_t size = 0;
};

struct Plan {
  UploadSessionId session;
  std::vector<ContentHash> missing;
  std::string token;
};

struct CommitRequest {
  RevisionId revision_id;
  UploadSessionId upload_session;
  NodeId node;
  NodeId parent;
  std::string name;
  std::optional<RevisionId> base;
  std::uint64_t size = 0;
  ContentHash content_hash;
  std::string mime_type;
  std::vector<ContentHash> blocks;
  std::optional<NodeId> conflict_of;
};

Declaration drive_read(const json::Json& j, std::type_identity<Declaration>);
CommitRequest drive_read(const json::Json& j, std::type_identity<CommitRequest>);

Outcome<Plan> plan_upload(State& state, Drive& drive, const std::vector<Declaration>& blocks,
                          const std::optional<NodeId>& target);

Outcome<ApiNode> commit_revision(State& state, Drive& drive, const Actor& actor, const CommitRequest& commit,
                                 bool* created);

// The ApiManifest body with a fresh download token.
Outcome<json::Json> manifest(State& state, Drive& drive, const RevisionId& revision,
                             const std::optional<NodeId>& node);

// The ApiConflictList body.
json::Json open_conflicts(const Drive& drive);

}  // namespace drive::fake
