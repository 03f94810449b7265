// Records of the tree listings and single-node calls: the two request bodies
// the caller builds (NodeUpdate, NewFolder) and the two pages the listings
// return. Plain values.
//
// Wire forms: NodeUpdate is {"ifVersion", "name"?, "parentId"?} (absent
// members left out; there is no way to clear the parent); NewFolder is
// {"id", "parentId", "name"}. A snapshot page body is {"items": [ApiNode],
// "cursor": i64, "nextPageToken": text or null}; a children page body the
// same without "cursor". One unreadable item fails the whole page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/core/remote_node.h"

namespace drive {

struct NodeUpdate {
  std::int64_t if_version = 0;
  std::optional<std::string> name;
  std::optional<NodeId> parent_id;
  friend bool operator==(const NodeUpdate&, const NodeUpdate&) = default;
};

struct NewFolder {
  NodeId id;
  NodeId parent_id;
  std::string name;
  friend bool operator==(const NewFolder&, const NewFolder&) = default;
};

// One page of a whole-drive listing, nodes in the body's order.
struct SnapshotPage {
  std::vector<RemoteNode> nodes;
  std::int64_t cursor = 0;
  std::optional<std::string> next_page_token;
  friend bool operator==(const SnapshotPage&, const SnapshotPage&) = default;
};

// One page of a folder's children, nodes in the body's order.
struct ChildrenPage {
  std::vector<RemoteNode> nodes;
  std::optional<std::string> next_page_token;
  friend bool operator==(const ChildrenPage&, const ChildrenPage&) = default;
};

void to_json(json::Json& j, const NodeUpdate& update);
void to_json(json::Json& j, const NewFolder& folder);
// Read as "struct ApiSnapshotPage" / "struct ApiNodePage".
SnapshotPage drive_read(const json::Json& j, std::type_identity<SnapshotPage>);
ChildrenPage drive_read(const json::Json& j, std::type_identity<ChildrenPage>);

}  // namespace drive
