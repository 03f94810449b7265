// An item's tags and the drive's list of them: adding, removing, renaming,
// deleting and merging.
//
// Choices of this service: a tag is named by its text, and adding a name
// the drive already has reuses that tag; a node carries at most 20 tags
// ("too_many_tags") and a drive holds at most 100 ("drive_tag_limit");
// managing the drive's tags takes the "owner" role.
#include <algorithm>

#include "detail_routes.h"
#include "page_edges.h"

namespace drive::fake {

namespace {

json::Json tag_json(const Tag& t) { return json::Json{{"id", t.id}, {"name", t.name}, {"color", t.color}}; }

// Resolves the tag ids a node carries, in the order they were added, against this drive's tags.
// Both lookups use find because the state is const, so a node or drive with no record gives an
// empty array and creates nothing. An id that the drive does not hold is skipped.
json::Json node_tags(const State& state, const NamespaceId& drive, const NodeId& node) {
  json::Json out = json::Json::array();
  auto carried = state.details.node_tags.find(node);
  auto all = state.details.tags.find(drive);
  if (carried == state.details.node_tags.end() || all == state.details.tags.end()) return out;
  for (const std::string& id : carried->second) {
    auto t = all->second.find(id);
    if (t != all->second.end()) out.push_back(tag_json(t->second));
  }
  return out;
}

// Managing the drive's tags: owners only.
bool owner(const Drive& d, const Actor& a) {
  // An account with no entry in roles is turned down just like one with a lesser role.
  auto role = d.roles.find(a.account);
  return role != d.roles.end() && role->second == "owner";
}

// Removes the tag from the drive and its id from every node that carries it. The id is still read
// after the map entry is erased, so a caller must pass a string of its own and not a reference to
// that entry's key.
void drop_tag(State& st, const Drive& d, const std::string& id) {
  st.details.tags[d.id].erase(id);
  for (auto& [node, carried] : st.details.node_tags) carried.erase(std::remove(carried.begin(), carried.end(), id), carried.end());
}

Reply list_tags(State& st, Drive& d, const Actor&, const httplib::Request&) {
  json::Json items = json::Json::array();
  for (const auto& [id, t] : st.details.tags[d.id]) items.push_back(tag_json(t));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply tag_node(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string name = trimmed(body->value("name", ""));
  if (name.empty() || characters(name) > 50) return refusal_reply(refuse(422, "invalid_tag", "a tag name of 1 to 50 characters"));
  auto& all = st.details.tags[d.id];
  // The comparison is exact once the name is trimmed, so "Red" and "red" are two tags.
  auto found = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.second.name == name; });
  auto& carried = st.details.node_tags[(*n)->id];
  // Repeating a tag the node already carries answers 200 and adds no note. This comes before the
  // limits, so it also works on a node that is full.
  if (found != all.end() && std::find(carried.begin(), carried.end(), found->first) != carried.end())
    return json_reply(200, tag_json(found->second));
  // Both limits are checked before anything is added, so a refused request leaves no new tag
  // behind in the drive.
  if (carried.size() >= NodeDetails::kTagsPerNode) return refusal_reply(refuse(409, "too_many_tags", "the item carries the most tags it may"));
  if (found == all.end()) {
    if (all.size() >= NodeDetails::kTagsPerDrive) return refusal_reply(refuse(409, "drive_tag_limit", "the drive holds the most tags it may"));
    // The color in the request counts only for a new tag; a reused one keeps the color it has.
    Tag t{NodeId().to_string(), name, body->value("color", "gray")};
    found = all.emplace(t.id, t).first;
  }
  carried.push_back(found->first);
  note(st, (*n)->id, "tagged", a, name);
  return json_reply(201, tag_json(found->second));
}

Reply untag_node(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto& carried = st.details.node_tags[(*n)->id];
  auto it = std::find(carried.begin(), carried.end(), std::string(req.matches[3]));
  if (it == carried.end()) return refusal_reply(refuse(404, "not_found", "the item does not carry this tag"));
  // Only the link goes. The tag stays in the drive's list even when no other node carries it.
  carried.erase(it);
  note(st, (*n)->id, "untagged", a);
  return empty_reply(204);
}

// Nodes hold tag ids and not names, so changing this one record shows on every node that carries
// the tag. Name and color are each optional, and a refused name returns before the color is
// touched.
Reply edit_tag(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  if (!owner(d, a)) return refusal_reply(refuse(403, "forbidden", "managing tags takes the owner role"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto& all = st.details.tags[d.id];
  auto t = all.find(std::string(req.matches[2]));
  if (t == all.end()) return refusal_reply(refuse(404, "not_found", "no such tag"));
  if (body->contains("name")) {
    std::string name = trimmed(body->value("name", ""));
    if (name.empty() || characters(name) > 50) return refusal_reply(refuse(422, "invalid_tag", "a tag name of 1 to 50 characters"));
    t->second.name = name;
  }
  if (body->contains("color") && (*body)["color"].is_string()) t->second.color = (*body)["color"].get<std::string>();
  return json_reply(200, tag_json(t->second));
}

Reply delete_tag(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  if (!owner(d, a)) return refusal_reply(refuse(403, "forbidden", "managing tags takes the owner role"));
  // The lookup is limited to this drive, so another drive's tag id stops here with 404 before
  // drop_tag goes through the nodes.
  if (st.details.tags[d.id].count(std::string(req.matches[2])) == 0) return refusal_reply(refuse(404, "not_found", "no such tag"));
  drop_tag(st, d, req.matches[2]);
  return empty_reply(204);
}

// Every node carrying the tag carries the target instead.
Reply merge_tags(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  if (!owner(d, a)) return refusal_reply(refuse(403, "forbidden", "managing tags takes the owner role"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string from(req.matches[2]);
  std::string into = body->value("targetTagId", "");
  auto& all = st.details.tags[d.id];
  // Merging a tag into itself has to be refused, since drop_tag would then delete the target too.
  if (all.count(from) == 0 || all.count(into) == 0 || from == into) return refusal_reply(refuse(404, "not_found", "no such tag"));
  // The target is added before the source is dropped, because the source id is what marks the
  // nodes to change. A node with 20 tags goes to 21 and back to 20; one that carried both ends
  // with 19.
  for (auto& [node, carried] : st.details.node_tags)
    if (std::find(carried.begin(), carried.end(), from) != carried.end() && std::find(carried.begin(), carried.end(), into) == carried.end())
      carried.push_back(into);
  drop_tag(st, d, from);
  return json_reply(200, tag_json(all.at(into)));
}

}  // namespace

// Adds "tags" to each item of a listing already built in body, and keeps only the items that carry
// every "tag" parameter of the request. With tag=A and tag=B, an item carrying A, B and C stays
// and one carrying only A goes. Without the parameter all items stay.
void tag_listing(const State& state, const NamespaceId& drive, const httplib::Request& req, json::Json& body) {
  if (!body.contains("items") || !body["items"].is_array()) return;
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < req.get_param_value_count("tag"); ++i) wanted.push_back(req.get_param_value("tag", i));
  json::Json kept = json::Json::array();
  for (auto& item : body["items"]) {
    auto id = NodeId::from_str(item.value("id", ""));
    // An item whose id does not parse gets an empty list, so it stays only when no tag is asked
    // for.
    json::Json tags = id ? node_tags(state, drive, *id) : json::Json::array();
    bool all = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
      return std::any_of(tags.begin(), tags.end(), [&](const json::Json& t) { return t["id"] == w; });
    });
    if (!all) continue;
    item["tags"] = std::move(tags);
    kept.push_back(std::move(item));
  }
  body["items"] = std::move(kept);
}

void add_tag_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  // The handlers read the first id after this prefix as matches[2] and the next as matches[3], so
  // the prefix must hold exactly one capture group.
  const std::string drive = kDrive;
  server.Get(drive + "/tags", on_drive(state, false, list_tags));
  server.Post(drive + "/nodes/([^/]+)/tags", on_drive(state, true, tag_node));
  server.Delete(drive + "/nodes/([^/]+)/tags/([^/]+)", on_drive(state, true, untag_node));
  server.Patch(drive + "/tags/([^/]+)", on_drive(state, true, edit_tag));
  server.Delete(drive + "/tags/([^/]+)", on_drive(state, true, delete_tag));
  server.Post(drive + "/tags/([^/]+)/merge", on_drive(state, true, merge_tags));
}

}  // namespace drive::fake
