#include "drive/selective/exclusions.h"

#include <algorithm>

namespace drive::selective {

namespace {
constexpr std::size_t kNormalizeAncestors = 4096;
constexpr std::size_t kDescribeAncestors = 4096;  // "at most 4096 so far", so 4097 in all
}  // namespace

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
    auto it = remote.find(id);
    if (it != remote.end() && it->second.parent_id) {
      NodeId current = *it->second.parent_id;
      for (std::size_t seen = 0; seen < kNormalizeAncestors; ++seen) {
        if (current == root) break;
        if (current != id && candidates.contains(current)) { nested = true; break; }
        auto up = remote.find(current);
        if (up == remote.end() || !up->second.parent_id) break;
        current = *up->second.parent_id;
      }
    }
    if (!nested) kept.push_back(id);
  }
  return kept;
}

std::vector<ExcludedFolder> describe(const NodeId& root, const NodeMap& remote, const std::set<NodeId>& excluded) {
  std::vector<ExcludedFolder> out;
  for (const auto& id : excluded) {
    if (id == root) continue;
    ExcludedFolder folder{id, std::nullopt, {}};
    auto it = remote.find(id);
    if (it != remote.end()) {
      folder.name = it->second.name;
      if (it->second.parent_id) {
        NodeId current = *it->second.parent_id;
        while (current != root && folder.path.size() <= kDescribeAncestors) {
          folder.path.push_back(current);
          auto up = remote.find(current);
          if (up == remote.end() || !up->second.parent_id) break;
          current = *up->second.parent_id;
        }
      }
    }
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
