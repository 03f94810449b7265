// File upload (Executor::upload, Op::Upload). Included by executor.h only.
//
// The upload sends only the content the planner saw. It assumed, and each
// broken premise stops with:
//   the file has a path                    -> changed "file moved before upload"
//   the file is still there                -> changed "file is gone"
//   it still hashes to the scanned hash    -> changed "file changed after it was scanned"
//   each block read still matches its hash,
//   and the file is still long enough      -> changed "file changed during upload"
//   (Op::Upload) the file is on the service -> wait "file is not on the server"
// The commit's revision id is the operation's (engine::commit_revision_id),
// so a commit whose answer never came is known for this device's own once
// the feed brings it. The service's refusals of the commit: "retry_upload"
// up to three attempts, "stale_base" / "name_taken" Reject with the current
// record, 404 Reject (node gone), or without a base revision: the local item
// under a new id when the service keeps the id in its trash, else wait
// "waiting for the folder".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/executor/executor.h"
#include "drive/executor/steps.h"
#include "drive/executor/transfer_plan.h"
#include "drive/executor/workers.h"
#include "drive/engine/own_commits.h"
#include "drive/mime/mime.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::upload_file(const View& view, const OpId& op_id, const op::Upload& op) const {
  // The new content goes where the service has the file, under its name
  // there too: a rename on disk is the business of its own move, and the
  // local name in the service's folder may belong to another item.
  NodeState placed = op.node;
  std::optional<NodeId> parent;
  if (const NodeState* remote = view.remote.find(op.node.id); remote != nullptr && remote->parent_id) {
    parent = remote->parent_id;
    placed.name = remote->name;
  }
  if (!parent) parent = op.node.parent_id;
  if (!parent) return executor::wait(std::string(executor::text::kNotOnServer));
  DRIVE_EXEC_ASSIGN(RemoteNode committed, upload(view, op_id, placed, *parent, op.base_revision_id, std::nullopt));
  return engine::after_commit(view, op.node, committed.node, false);
}

template <RemoteApi R>
Attempt<RemoteNode> Executor<R>::upload(const View& view, const OpId& op_id, const NodeState& node,
                                        const NodeId& parent, const std::optional<RevisionId>& base,
                                        const std::optional<ConflictOrigin>& origin) const {
  namespace text = executor::text;
  using executor::changed;
  auto path_found = view.local_path(node.id);
  if (!path_found) return changed(std::string(text::kMovedBeforeUpload));
  const std::string path = *path_found;
  auto chunked = disk().chunk(path);
  if (!chunked.ok()) {
    if (executor::not_found_on_disk(chunked.error())) return changed(std::string(text::kFileGone));
    return chunked.take_error();
  }
  if (!node.content_hash || *node.content_hash != chunked->content_hash) {
    return changed(std::string(text::kChangedAfterScan));
  }
  const executor::BlockMap blocks = executor::BlockMap::of(*chunked);
  if (blocks.declarations.size() > executor::kMaxDeclaredBlocks) {
    return fail("file has " + std::to_string(blocks.declarations.size()) +
                " distinct blocks, more than one upload allows");
  }

  CommitRevision commit;
  commit.revision_id = engine::commit_revision_id(op_id);
  commit.node_id = node.id;
  commit.parent_id = parent;
  commit.name = node.name;
  commit.base_revision_id = base;
  commit.size = chunked->size;
  commit.content_hash = chunked->content_hash;
  commit.mime_type = std::string(mime::guess(node.name));
  commit.conflict_of = origin;
  commit.blocks.reserve(chunked->blocks.size());
  for (const BlockRef& b : chunked->blocks) commit.blocks.push_back(b.hash);

  const std::optional<NodeId> target = base ? std::optional<NodeId>(node.id) : std::optional<NodeId>(parent);
  std::optional<Error> refused;
  for (int attempt = 0; attempt < executor::kUploadAttempts; ++attempt) {
    if (controls() != nullptr && controls()->interrupted(node.id)) return executor::paused();
    DRIVE_EXEC_ASSIGN(UploadPlan plan, remote_.find_missing_blocks(ns(), blocks.declarations, target));
    if (controls() != nullptr) {
      const std::uint64_t missing = blocks.bytes_of(plan.missing);
      const std::uint64_t done = missing > chunked->size ? 0 : chunked->size - missing;
      controls()->start(node.id, op_id, done, chunked->size);
    }
    if (!plan.missing.empty()) {
      const std::size_t n = std::min(plan.missing.size(), workers());
      auto results = executor::run_workers<void>(n, text::kUploadPanicked, [&](std::size_t i) -> Attempt<void> {
        for (std::size_t at : executor::share(i, n, plan.missing.size())) {
          const ContentHash& hash = plan.missing[at];
          if (controls() != nullptr && controls()->interrupted(node.id)) return executor::paused();
          const executor::BlockLoc* loc = blocks.find(hash);
          if (loc == nullptr) return fail("block " + hash.to_hex() + " is not in the file");
          auto bytes = disk().read_block(path, loc->offset, loc->size);
          if (!bytes.ok()) {
            if (executor::not_found_on_disk(bytes.error())) return changed(std::string(text::kFileGone));
            if (executor::short_read(bytes.error())) return changed(std::string(text::kChangedDuringUpload));
            return bytes.take_error();
          }
          if (ContentHash::of(std::span<const std::byte>(*bytes)) != hash) {
            return changed(std::string(text::kChangedDuringUpload));
          }
          DRIVE_EXEC_TRY(remote_.put_block(plan.gateway, ns(), hash, executor::as_text(*bytes)));
          if (controls() != nullptr) controls()->advance(node.id, loc->size);
        }
        return {};
      });
      if (auto stop = executor::first_stop(results)) return std::move(*stop);
    }
    commit.upload_session_id = plan.upload_session_id;
    auto done = remote_.commit_revision(ns(), commit);
    if (done.ok()) return std::move(done).value();
    Error e = done.take_error();
    if (executor::http_code(e, "retry_upload")) {
      refused = std::move(e);
      continue;
    }
    if (executor::http_code(e, "stale_base") || executor::http_code(e, "name_taken")) {
      return reject_with_current(std::move(e), node.id);
    }
    if (executor::http_status(e, 404)) {
      if (base) return Stop::Reject{Outcome{}.remove_node(Tree::Remote, node.id), e.to_string()};
      // A new file whose id the service keeps in its trash can never be made
      // under that id: it goes up as a new item on the next plan.
      if (const NodeState* local = view.local.find(node.id); local != nullptr && remote_.get_node(ns(), node.id).ok()) {
        return Stop::Reject{as_new_item(view, *local), e.to_string()};
      }
      return executor::wait(std::string(text::kWaitFolder));
    }
    return e;
  }
  return std::move(*refused);
}

}  // namespace drive
