/*
 * Works out which ids the mirror covers by dropping those under an excluded root. Candidates come
 * from the remote, local and synced trees together, and each tree has its own Under because an
 * item's place can differ between them. The drive root is never part of the result.
 */
#include "drive/selective/mirror_selection.h"

#include "drive/selective/under.h"

namespace drive::selective {

namespace {

void add_ids(std::set<NodeId>& ids, const NodeMap& tree) {
  for (const auto& entry : tree) ids.insert(ids.end(), entry.first);
}

}  // namespace

std::set<NodeId> mirror_selection(const NodeId& root, const NodeMap& remote, const NodeMap& local,
                                  const NodeMap& synced, const std::set<NodeId>& roots) {
  Under remote_under(remote, roots, root);
  Under local_under(local, roots, root);
  Under synced_under(synced, roots, root);

  std::set<NodeId> candidates;
  add_ids(candidates, remote);
  add_ids(candidates, local);
  add_ids(candidates, synced);
  candidates.erase(root);

  std::set<NodeId> selection;
  for (const auto& id : candidates) {
    auto r = remote.find(id);
    auto l = local.find(id);
    bool excluded = false;
    if (r != remote.end() && l != local.end()) {
      // The user may have moved it on disk out of an excluded folder that the
      // service still has it in: the disk wins then.
      if (remote_under.check(id)) {
        auto s = synced.find(id);
        // Kept only if the disk place differs from the synced one and lies outside the exclusions;
        // without a synced record, no move can be shown.
        excluded = s == synced.end() || same_place(l->second, s->second) || local_under.check(id);
      }
    } else if (r != remote.end()) {
      excluded = remote_under.check(id);
    } else if (l != local.end()) {
      excluded = local_under.check(id);
    } else {
      // Known from the last sync alone, so its old place decides.
      excluded = synced_under.check(id);
    }
    if (!excluded) selection.insert(selection.end(), id);
  }
  return selection;
}

}  // namespace drive::selective
