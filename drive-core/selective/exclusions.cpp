/*
 * Cleans up a requested list of excluded folders and describes the stored ones for display. Both
 * functions climb parent links with a bounded walk_up, so loops and very deep trees still end. Ids
 * without a remote record are kept in both.
 */
#include "drive/selective/exclusions.h"

#include <algorithm>

#include "drive/core/walk_up.h"

namespace drive::selective {

std::vector<NodeId> normalize(const NodeId& root, const NodeMap& remote, const std::vector<NodeId>& requested) {
  std::set<NodeId> candidates;
  for (const auto& id : requested) {
    if (id == root) continue;
    auto it = remote.find(id);
    if (it != remote.end() && it->second.is_file()) continue;
    candidates.insert(id);
  }

  std::vector<NodeId> kept;
  for (const auto& id : candidates) {
    bool nested = false;
    // Each record visited looks at its parent.
    walk_up(remote, id, kMaxAncestors, [&](const NodeState& node) {
      if (!node.parent_id || *node.parent_id == root) return false;
      // With 1 > 2 > 3 all requested, 2 and 3 are dropped because 1 covers them. The test against
      // id keeps a folder in a parent loop from counting as nested in itself.
      nested = *node.parent_id != id && candidates.contains(*node.parent_id);
      return !nested;
    });
    if (!nested) kept.push_back(id);
  }
  return kept;
}

std::vector<ExcludedFolder> describe(const NodeId& root, const NodeMap& remote, const std::set<NodeId>& excluded) {
  std::vector<ExcludedFolder> out;
  for (const auto& id : excluded) {
    if (id == root) continue;
    ExcludedFolder folder{id, std::nullopt, {}};
    if (auto it = remote.find(id); it != remote.end()) folder.name = it->second.name;
    walk_up(remote, id, kMaxAncestors + 1, [&](const NodeState& node) {
      if (!node.parent_id || *node.parent_id == root) return false;
      // The parent's id is added before its record is looked up, so an ancestor without a record
      // still appears.
      folder.path.push_back(*node.parent_id);
      return true;
    });
    // The walk gathers the nearest parent first; callers get the topmost first.
    std::reverse(folder.path.begin(), folder.path.end());
    out.push_back(std::move(folder));
  }
  return out;
}

void to_json(json::Json& j, const ExcludedFolder& folder) {
  j = json::Json::object();
  j["id"] = folder.id.to_string();
  j["name"] = folder.name ? json::Json(*folder.name) : json::Json(nullptr);
  json::Json path = json::Json::array();
  for (const auto& id : folder.path) path.push_back(id.to_string());
  j["path"] = std::move(path);
}

}  // namespace drive::selective
