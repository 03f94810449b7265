// RemoteApi: the remote operations the engine, executor, runner and
// streaming code are written against. They take the remote as a template
// parameter constrained by this concept; HttpRemote is the one
// implementation. Every operation is const and may be called from several
// threads at once.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/remote_node.h"
#include "drive/core/result.h"
#include "drive/remote/block_records.h"
#include "drive/remote/change_records.h"
#include "drive/remote/tree_records.h"

namespace drive {

template <class R>
concept RemoteApi = requires(const R& remote, const NamespaceId& ns, const NodeId& node,
                             const RevisionId& revision, const std::optional<NodeId>& maybe_node,
                             const std::optional<std::string>& page_token, std::uint32_t count,
                             std::int64_t number, const NodeUpdate& update, const NewFolder& folder,
                             const std::vector<BlockDeclaration>& blocks,
                             const CommitRevision& commit, const BlockGateway& gateway,
                             const ContentHash& hash, std::string_view data) {
  // Tree listings and node operations.
  { remote.snapshot(ns, page_token, count) } -> std::same_as<Result<SnapshotPage>>;
  { remote.list_children(ns, node, page_token, count) } -> std::same_as<Result<ChildrenPage>>;
  { remote.get_node(ns, node) } -> std::same_as<Result<RemoteNode>>;
  { remote.update_node(ns, node, update) } -> std::same_as<Result<RemoteNode>>;
  { remote.trash_node(ns, node, number) } -> std::same_as<Status>;
  { remote.restore_node(ns, node) } -> std::same_as<Result<RemoteNode>>;
  { remote.create_folder(ns, folder) } -> std::same_as<Result<RemoteNode>>;
  // Change feed.
  { remote.list_changes(ns, number, count) } -> std::same_as<Result<ChangePage>>;
  { remote.wait_for_changes(ns, number, count) } -> std::same_as<Result<ChangeWait>>;
  // Content.
  { remote.find_missing_blocks(ns, blocks, maybe_node) } -> std::same_as<Result<UploadPlan>>;
  { remote.commit_revision(ns, commit) } -> std::same_as<Result<RemoteNode>>;
  { remote.get_manifest(ns, revision, maybe_node) } -> std::same_as<Result<Manifest>>;
  { remote.open_conflicts(ns) } -> std::same_as<Result<std::vector<OpenConflict>>>;
  { remote.get_block(gateway, ns, hash) } -> std::same_as<Result<std::string>>;
  { remote.put_block(gateway, ns, hash, data) } -> std::same_as<Status>;
};

}  // namespace drive
