/*
 * Translates between the tree's records and the service's JSON. Updates and new folders are
 * written as request bodies, while snapshot and children pages are read through one shared item
 * reader that turns each ApiNode into a RemoteNode in the order received.
 */
#include "drive/remote/tree_records.h"

namespace drive {

namespace {

std::vector<RemoteNode> read_items(const json::Object& o) {
  auto items = o.req<std::vector<ApiNode>>("items");
  std::vector<RemoteNode> nodes;
  nodes.reserve(items.size());
  for (auto& item : items) nodes.push_back(RemoteNode::from(std::move(item)));
  return nodes;
}

}  // namespace

void to_json(json::Json& j, const NodeUpdate& update) {
  j = json::Json::object();
  j["ifVersion"] = update.if_version;
  // Unset fields are left out, not sent as null: a plain rename carries just ifVersion and name.
  if (update.name) j["name"] = *update.name;
  if (update.parent_id) j["parentId"] = *update.parent_id;
}

void to_json(json::Json& j, const NewFolder& folder) {
  j = json::Json::object();
  j["id"] = folder.id;
  j["parentId"] = folder.parent_id;
  j["name"] = folder.name;
}

SnapshotPage drive_read(const json::Json& j, std::type_identity<SnapshotPage>) {
  json::Object o(j, "struct ApiSnapshotPage");
  SnapshotPage page;
  page.nodes = read_items(o);
  // Unlike a children page, a snapshot page must have a cursor; the page token is optional in
  // both.
  page.cursor = o.req<std::int64_t>("cursor");
  page.next_page_token = o.opt<std::string>("nextPageToken");
  return page;
}

ChildrenPage drive_read(const json::Json& j, std::type_identity<ChildrenPage>) {
  json::Object o(j, "struct ApiNodePage");
  ChildrenPage page;
  page.nodes = read_items(o);
  page.next_page_token = o.opt<std::string>("nextPageToken");
  return page;
}

}  // namespace drive
