/*
 * Completes queued uploads whose commit is already in the remote tree. An upload is recognised by
 * the revision id derived from its operation id; its outcome is then staged and also applied to
 * the view, so that a plan made from that view starts from the finished state.
 */
#include "drive/engine/own_commits.h"

#include <utility>
#include <vector>

#include "drive/engine/completion.h"

namespace drive::engine {

Outcome after_commit(const View& view, const NodeState& uploaded, const NodeState& committed, bool clear) {
  NodeState synced = committed;
  // Parent and name stay as last synced. If the node was renamed remotely as well, the synced
  // record keeps the old name and the rename still shows as a difference.
  if (const NodeState* old = view.synced.find(uploaded.id)) {
    synced = *old;
    synced.id = committed.id;
    synced.kind = committed.kind;
    synced.content_hash = committed.content_hash;
    synced.revision_id = committed.revision_id;
    synced.version = committed.version;
  }
  Outcome out;
  out.upserts.emplace_back(Tree::Remote, committed);
  out.upserts.emplace_back(Tree::Synced, std::move(synced));
  if (clear) {
    if (const IndexEntry* e = view.entry_of(uploaded.id)) {
      // Works on a copy, since the view's entry changes only when the outcome is applied.
      IndexEntry plain = *e;
      plain.conflict_of.reset();
      plain.conflict_reason.reset();
      out.entries.push_back(std::move(plain));
    }
  }
  return out;
}

Result<std::size_t> finish_lost_commits(Staged& staged, View& view) {
  std::vector<std::pair<OpId, Outcome>> lost;
  for (const auto& [id, queued] : staged.ops()) {
    // An operation in flight is left alone, even if its revision is already in the remote tree.
    if (queued.state == OpState::InFlight) continue;
    const NodeState* uploaded = uploaded_file(queued.payload);
    if (uploaded == nullptr) continue;
    const NodeState* remote = view.remote.find(uploaded->id);
    if (remote == nullptr || remote->revision_id != commit_revision_id(id)) continue;
    // A conflicted copy's commit names its origin, which the service keeps.
    const IndexEntry* entry = view.entry_of(uploaded->id);
    const bool copy = queued.payload.is<Op::CreateRemote>() && entry != nullptr && entry->conflict_of.has_value();
    lost.emplace_back(id, after_commit(view, *uploaded, *remote, copy));
  }
  // Runs after the search, so completing operations cannot disturb the loop over the queue.
  for (const auto& [id, outcome] : lost) {
    DRIVE_TRY(stage_completion(staged, view, id, outcome));
    view.apply(outcome);
  }
  return lost.size();
}

}  // namespace drive::engine
