/*
 * Turns pages of the remote change feed into writes, once for a store transaction and once for the
 * view in memory. Both walks skip the root, share one test for removals, respect record versions
 * and finish by taking the page's cursor, so that store and view stay equal. The same root and
 * trash rules filter the node list of a snapshot.
 */
#include "drive/engine/feed.h"

namespace drive::engine {

// An update whose node is marked trashed counts too; otherwise it would be stored as a live node.
bool is_removal(const Change& change) {
  return change.op == ChangeOp::Trash || change.op == ChangeOp::Purge || change.node.trashed;
}

std::uint64_t stage_changes(Staged& staged, const NodeId& root, const ChangePage& page) {
  std::uint64_t removals = 0;
  for (const Change& change : page.changes) {
    const NodeState& node = change.node.node;
    if (node.id == root) continue;
    if (is_removal(change)) {
      staged.delete_node_if_not_newer(Tree::Remote, node.id, node.version);
      // Counts removals the feed reported, even where the stored record is newer and stays.
      ++removals;
    } else {
      staged.upsert_node(Tree::Remote, node);
    }
  }
  staged.set_cursor(page.cursor);
  return removals;
}

std::uint64_t apply_changes(View& view, const ChangePage& page) {
  std::uint64_t altered = 0;
  for (const Change& change : page.changes) {
    const NodeState& node = change.node.node;
    if (node.id == view.root) continue;
    const NodeState* held = view.remote.find(node.id);
    if (is_removal(change)) {
      // Compared before the erase, while the held record is still there. With version 99 held, a
      // removal at version 3 alters nothing.
      if (held != nullptr && held->version <= node.version) ++altered;
      view.remote.erase_if_not_newer(node.id, node.version);
    } else {
      // An identical record at the same version does not count, so a repeated change is counted
      // once.
      if (held == nullptr || (held->version <= node.version && *held != node)) ++altered;
      view.remote.upsert(Tree::Remote, node);
    }
  }
  view.cursor = page.cursor;
  return altered;
}

std::vector<NodeState> kept_nodes(const NodeId& root, const std::vector<RemoteNode>& nodes) {
  std::vector<NodeState> kept;
  kept.reserve(nodes.size());
  for (const RemoteNode& n : nodes) {
    if (n.trashed || n.node.id == root) continue;
    kept.push_back(n.node);
  }
  return kept;
}

}  // namespace drive::engine
