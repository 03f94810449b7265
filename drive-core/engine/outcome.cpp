/*
 * Gathers the tree and index writes that follow from an operation or a local change, and stages
 * them together. The builders work on a temporary and hand it on by move, so calls can be chained.
 */
#include "drive/engine/outcome.h"

namespace drive {

Outcome Outcome::upsert(Tree tree, NodeState node) && {
  upserts.emplace_back(tree, std::move(node));
  return std::move(*this);
}

Outcome Outcome::remove_node(Tree tree, const NodeId& id) && {
  deletes.emplace_back(tree, id);
  return std::move(*this);
}

Outcome Outcome::entry(IndexEntry e) && {
  entries.push_back(std::move(e));
  return std::move(*this);
}

Outcome Outcome::remove_entry(std::string path) && {
  removed.push_back(std::move(path));
  return std::move(*this);
}

// Deletions come before writes, so a path or node in both lists is deleted and then written again.
void Outcome::apply(Staged& staged) const {
  for (const auto& path : removed) staged.delete_entry(path);
  for (const auto& e : entries) staged.put_entry(e);
  for (const auto& [tree, id] : deletes) staged.delete_node(tree, id);
  for (const auto& [tree, node] : upserts) staged.upsert_node(tree, node);
}

}  // namespace drive
