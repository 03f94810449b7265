/*
 * Finds what a scan of the local folder changed against the view and stages just those
 * differences. The comparison runs in memory and fills four lists, for nodes and index entries to
 * write or delete; an unchanged folder leaves them empty.
 */
#include "drive/engine/local_diff.h"

#include <unordered_set>

namespace drive::engine {

void LocalDiff::stage(Staged& staged) const {
  for (const NodeId& id : deletes) staged.delete_node(Tree::Local, id);
  for (const NodeState& node : upserts) staged.upsert_node(Tree::Local, node);
  // Old paths go before new entries are put: a move from Docs/a.txt to a.txt deletes the first and
  // then writes the second.
  for (const std::string& path : removed) staged.delete_entry(path);
  for (const IndexEntry& entry : entries) staged.put_entry(entry);
}

LocalDiff local_diff(const View& view, const std::vector<NodeState>& nodes, const Index& index) {
  LocalDiff diff;
  std::unordered_set<NodeId> scanned;
  scanned.reserve(nodes.size());
  for (const NodeState& node : nodes) {
    scanned.insert(node.id);
    const NodeState* known = view.local.find(node.id);
    // The whole record is compared, so a node that differs only in its version is written as well.
    if (known == nullptr || !(*known == node)) diff.upserts.push_back(node);
  }
  // The scan must be complete: a known node it lacks is taken as deleted, and an empty scan
  // deletes them all.
  for (const auto& [id, node] : view.local.nodes())
    if (scanned.count(id) == 0) diff.deletes.push_back(id);
  for (const auto& [path, entry] : index) {
    auto it = view.index.find(path);
    if (it == view.index.end() || !(it->second == entry)) diff.entries.push_back(entry);
  }
  for (const auto& [path, entry] : view.index)
    if (index.count(path) == 0) diff.removed.emplace_back(path);
  return diff;
}

}  // namespace drive::engine
