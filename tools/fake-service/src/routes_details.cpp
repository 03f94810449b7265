// An item's details for the file screens: tags (the drive's list, adding,
// removing, renaming, deleting and merging them), versions (pages of 50,
// restoring one as a new revision), comments (writing, editing, deleting,
// resolving, read marks) with the people who can be mentioned, the item's
// activity, and the user's own trash period (short links are the sharing
// routes').
//
// Choices of this service: a tag is named by its text, and adding a name
// the drive already has reuses that tag; a node carries at most 20 tags
// ("too_many_tags") and a drive holds at most 100 ("drive_tag_limit");
// managing the drive's tags takes the "owner" role; comments are edited and
// deleted by their author only; activity is the node's change feed entries
// followed by what these routes recorded, oldest first.
#include <algorithm>
#include <mutex>

#include "drive/core/time.h"
#include "node_ops.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"
#include "wire.h"

namespace drive::fake {

namespace {

using Fn = std::function<Reply(State&, Drive&, const Actor&, const httplib::Request&)>;

// The live node of the path's second id.
Outcome<Node*> path_node(Drive& d, const httplib::Request& req) {
  auto id = path_id<NodeId>(req, 2);
  if (!id) return id.refusal();
  Node* n = d.tree.find(*id);
  if (n == nullptr || !n->live()) return refuse(404, "not_found", "no such item");
  return n;
}

std::string name_of(State& state, const AccountId& id) {
  const Account* a = state.accounts.account(id);
  return a == nullptr ? std::string() : a->name;
}

void note(State& state, const NodeId& node, std::string action, const Actor& a, std::string detail = {}) {
  state.details.activity[node].push_back(ActivityEntry{std::move(action), a.account, state.now(), std::move(detail)});
}

json::Json tag_json(const Tag& t) { return json::Json{{"id", t.id}, {"name", t.name}, {"color", t.color}}; }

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

// Comment texts: not empty, at most 2,000 characters and 30 lines.
std::optional<Refusal> bad_comment(const std::string& text) {
  std::string t = trimmed(text);
  if (t.empty()) return refuse(422, "invalid_comment", "empty");
  if (characters(t) > NodeDetails::kCommentCharacters) return refuse(422, "invalid_comment", "tooLong");
  if (static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1 > NodeDetails::kCommentLines)
    return refuse(422, "invalid_comment", "tooManyLines");
  return std::nullopt;
}

json::Json comment_json(State& state, const Comment& c, const AccountId& viewer) {
  json::Json out{{"id", c.id},
                 {"authorId", c.author.to_string()},
                 {"authorName", name_of(state, c.author)},
                 {"text", c.text},
                 {"createdAt", time::rfc3339(c.created_ms)},
                 {"resolved", c.resolved},
                 {"read", c.read.count(viewer) != 0}};
  out["editedAt"] = c.edited_ms < 0 ? json::Json() : json::Json(time::rfc3339(c.edited_ms));
  return out;
}

json::Json people(State& state, const Drive& d) {
  json::Json out = json::Json::array();
  for (const auto& [account, role] : d.roles) out.push_back({{"id", account.to_string()}, {"displayName", name_of(state, account)}});
  return out;
}

Comment* find_comment(State& state, const NodeId& node, const std::string& id) {
  auto& list = state.details.comments[node];
  auto it = std::find_if(list.begin(), list.end(), [&](const Comment& c) { return c.id == id; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

const char* op_action(ChangeOp op) {
  switch (op) {
    case ChangeOp::Create: return "created";
    case ChangeOp::Update: return "edited";
    case ChangeOp::Move: return "moved";
    case ChangeOp::Trash: return "trashed";
    case ChangeOp::Restore: return "restored";
    case ChangeOp::Purge: return "deleted";
  }
  return "edited";
}

json::Json trash_period(const State& state, const Drive& drive, const AccountId& account) {
  auto org = state.details.retention.find(drive.organization);
  int days = org == state.details.retention.end() ? NodeDetails::kPlanRetentionDays : org->second;
  json::Json out{{"retentionDays", days},
                 {"retentionSource", org == state.details.retention.end() ? "plan" : "organization"},
                 {"autoDeleteAllowed", true},
                 {"autoDeleteDays", json::Json()},
                 {"onHold", state.details.on_hold.count(drive.organization) != 0}};
  auto drive_choices = state.details.auto_delete.find(drive.id);
  if (drive_choices != state.details.auto_delete.end()) {
    auto own = drive_choices->second.find(account);
    if (own != drive_choices->second.end()) {
      out["autoDeleteDays"] = own->second;
      out["retentionSource"] = "user";
    }
  }
  return out;
}

std::optional<Refusal> trash_held(const State& state, const Drive& drive) {
  if (state.details.on_hold.count(drive.organization) == 0) return std::nullopt;
  return refuse(409, "trash_on_hold", "the trash is on hold");
}

void tag_listing(const State& state, const NamespaceId& drive, const httplib::Request& req, json::Json& body) {
  if (!body.contains("items") || !body["items"].is_array()) return;
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < req.get_param_value_count("tag"); ++i) wanted.push_back(req.get_param_value("tag", i));
  json::Json kept = json::Json::array();
  for (auto& item : body["items"]) {
    auto id = NodeId::from_str(item.value("id", ""));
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

namespace {

// Managing the drive's tags: owners only.
bool owner(const Drive& d, const Actor& a) {
  auto role = d.roles.find(a.account);
  return role != d.roles.end() && role->second == "owner";
}

void drop_tag(State& st, const Drive& d, const std::string& id) {
  st.details.tags[d.id].erase(id);
  for (auto& [node, carried] : st.details.node_tags) carried.erase(std::remove(carried.begin(), carried.end(), id), carried.end());
}

Outcome<Comment*> own_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return n.refusal();
  Comment* c = find_comment(st, (*n)->id, req.matches[3]);
  if (c == nullptr) return refuse(404, "not_found", "no such comment");
  if (c->author != a.account) return refuse(403, "forbidden", "only the author changes a comment");
  return c;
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
  auto found = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.second.name == name; });
  auto& carried = st.details.node_tags[(*n)->id];
  if (found != all.end() && std::find(carried.begin(), carried.end(), found->first) != carried.end())
    return json_reply(200, tag_json(found->second));
  if (carried.size() >= NodeDetails::kTagsPerNode) return refusal_reply(refuse(409, "too_many_tags", "the item carries the most tags it may"));
  if (found == all.end()) {
    if (all.size() >= NodeDetails::kTagsPerDrive) return refusal_reply(refuse(409, "drive_tag_limit", "the drive holds the most tags it may"));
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
  carried.erase(it);
  note(st, (*n)->id, "untagged", a);
  return empty_reply(204);
}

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
  if (all.count(from) == 0 || all.count(into) == 0 || from == into) return refusal_reply(refuse(404, "not_found", "no such tag"));
  for (auto& [node, carried] : st.details.node_tags)
    if (std::find(carried.begin(), carried.end(), from) != carried.end() && std::find(carried.begin(), carried.end(), into) == carried.end())
      carried.push_back(into);
  drop_tag(st, d, from);
  return json_reply(200, tag_json(all.at(into)));
}

Reply list_versions(State&, Drive& d, const Actor&, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  std::vector<const Revision*> all;
  for (const auto& [id, r] : d.revisions)
    if (r.node == (*n)->id) all.push_back(&r);
  std::sort(all.begin(), all.end(), [](const Revision* x, const Revision* y) {
    return x->created_ms != y->created_ms ? x->created_ms > y->created_ms : x->id.to_string() > y->id.to_string();
  });
  std::size_t start = 0;
  if (req.has_param("pageToken")) {
    try {
      start = std::stoul(req.get_param_value("pageToken"));
    } catch (const std::exception&) {
      return refusal_reply(refuse(400, "bad_request", "pageToken"));
    }
  }
  json::Json items = json::Json::array();
  for (std::size_t i = start; i < all.size() && i < start + NodeDetails::kVersionPage; ++i) {
    const Revision& r = *all[i];
    items.push_back({{"id", r.id.to_string()},
                     {"size", r.size},
                     {"mimeType", r.mime_type},
                     {"createdAt", time::rfc3339(r.created_ms)},
                     {"current", (*n)->revision == r.id}});
  }
  json::Json out{{"items", std::move(items)}};
  if (start + NodeDetails::kVersionPage < all.size()) out["nextPageToken"] = std::to_string(start + NodeDetails::kVersionPage);
  return json_reply(200, out);
}

Reply restore_version(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto version = RevisionId::from_str(std::string(req.matches[3]));
  auto made = RevisionId::from_str(body->value("revisionId", ""));
  if (!version || !made || !(*body)["ifVersion"].is_number_integer())
    return refusal_reply(refuse(400, "bad_request", "ifVersion and a new revisionId"));
  auto old = d.revisions.find(*version);
  if (old == d.revisions.end() || old->second.node != (*n)->id) return refusal_reply(refuse(404, "not_found", "no such version"));
  if ((*body)["ifVersion"].get<std::int64_t>() != (*n)->version)
    return refusal_reply(refuse_with(412, "precondition_failed", "the node has changed", d, **n));
  if (d.revisions.count(*made) != 0) return refusal_reply(refuse(409, "id_taken", "revisionId"));
  Revision copy = old->second;
  copy.id = *made;
  copy.created_ms = st.now();
  d.revisions.emplace(copy.id, copy);
  (*n)->revision = copy.id;
  (*n)->version += 1;
  (*n)->updated_ms = st.now();
  record(st, d, ChangeOp::Update, **n, a);
  note(st, (*n)->id, "versionRestored", a, version->to_string());
  return json_reply(200, wire_node(api_node(d, **n)));
}

Reply list_comments(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  json::Json items = json::Json::array();
  for (const Comment& c : st.details.comments[(*n)->id]) items.push_back(comment_json(st, c, a.account));
  return json_reply(200, json::Json{{"items", std::move(items)}, {"people", people(st, d)}});
}

Reply list_mentions(State& st, Drive& d, const Actor&, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  return json_reply(200, json::Json{{"items", people(st, d)}});
}

Reply add_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string text = body->value("text", "");
  if (auto bad = bad_comment(text)) return refusal_reply(*bad);
  Comment c{NodeId().to_string(), a.account, trimmed(text), st.now(), -1, false, {a.account}};
  st.details.comments[(*n)->id].push_back(c);
  note(st, (*n)->id, "commented", a);
  return json_reply(201, comment_json(st, c, a.account));
}

Reply read_comments(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  for (Comment& c : st.details.comments[(*n)->id]) c.read.insert(a.account);
  return empty_reply(204);
}

Reply edit_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto c = own_comment(st, d, a, req);
  if (!c) return refusal_reply(c.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string text = body->value("text", "");
  if (auto bad = bad_comment(text)) return refusal_reply(*bad);
  (*c)->text = trimmed(text);
  (*c)->edited_ms = st.now();
  return json_reply(200, comment_json(st, **c, a.account));
}

Reply delete_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto c = own_comment(st, d, a, req);
  if (!c) return refusal_reply(c.refusal());
  auto& list = st.details.comments[*NodeId::from_str(std::string(req.matches[2]))];
  list.erase(std::find_if(list.begin(), list.end(), [&](const Comment& x) { return &x == *c; }));
  return empty_reply(204);
}

// Anyone who may comment resolves (or, with {resolved: false}, reopens).
Reply resolve_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  Comment* c = find_comment(st, (*n)->id, req.matches[3]);
  if (c == nullptr) return refusal_reply(refuse(404, "not_found", "no such comment"));
  c->resolved = body->value("resolved", true);
  if (c->resolved) note(st, (*n)->id, "commentResolved", a);
  return json_reply(200, comment_json(st, *c, a.account));
}

Reply node_activity(State& st, Drive& d, const Actor&, const httplib::Request& req) {
  auto id = path_id<NodeId>(req, 2);
  if (!id) return refusal_reply(id.refusal());
  if (d.tree.find(*id) == nullptr) return refusal_reply(refuse(404, "not_found", "no such item"));
  json::Json items = json::Json::array();
  if (d.feed.accepts(0))
    for (const Change& c : d.feed.after(0, static_cast<std::size_t>(d.feed.head())))
      if (c.node.id == *id)
        items.push_back({{"action", op_action(c.op)}, {"at", c.node.updated_at.value_or("")}, {"actorName", json::Json()}, {"detail", ""}});
  for (const ActivityEntry& e : st.details.activity[*id])
    items.push_back({{"action", e.action}, {"at", time::rfc3339(e.at_ms)}, {"actorName", name_of(st, e.actor)}, {"detail", e.detail}});
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply set_auto_delete(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  const json::Json& days = (*body)["days"];
  if (days.is_null()) {
    st.details.auto_delete[d.id].erase(a.account);
    return json_reply(200, trash_period(st, d, a.account));
  }
  int limit = trash_period(st, d, a.account)["retentionDays"].get<int>();
  if (!days.is_number_integer() || (days != 7 && days != 14 && days != 30))
    return refusal_reply(refuse(422, "invalid_period", "7, 14, 30 or null"));
  if (limit >= 0 && days.get<int>() >= limit) return refusal_reply(refuse(422, "invalid_period", "not shorter than the retention"));
  st.details.auto_delete[d.id][a.account] = days.get<int>();
  return json_reply(200, trash_period(st, d, a.account));
}

}  // namespace

void add_detail_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  auto on = [&state](bool write, Fn fn) {
    return [&state, write, fn](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(state.mutex);
      send(res, with_drive(state, req, write, [&](Drive& d, const Actor& a) { return fn(state, d, a, req); }));
    };
  };
  server.Get(drive + "/tags", on(false, list_tags));
  server.Post(drive + "/nodes/([^/]+)/tags", on(true, tag_node));
  server.Delete(drive + "/nodes/([^/]+)/tags/([^/]+)", on(true, untag_node));
  server.Patch(drive + "/tags/([^/]+)", on(true, edit_tag));
  server.Delete(drive + "/tags/([^/]+)", on(true, delete_tag));
  server.Post(drive + "/tags/([^/]+)/merge", on(true, merge_tags));

  server.Get(drive + "/nodes/([^/]+)/versions", on(false, list_versions));
  server.Post(drive + "/nodes/([^/]+)/versions/([^/]+)/restore", on(true, restore_version));

  server.Get(drive + "/nodes/([^/]+)/comments", on(false, list_comments));
  server.Get(drive + "/nodes/([^/]+)/mentions", on(false, list_mentions));
  server.Post(drive + "/nodes/([^/]+)/comments", on(true, add_comment));
  server.Post(drive + "/nodes/([^/]+)/comments/read", on(false, read_comments));
  server.Patch(drive + "/nodes/([^/]+)/comments/([^/]+)", on(true, edit_comment));
  server.Delete(drive + "/nodes/([^/]+)/comments/([^/]+)", on(true, delete_comment));
  server.Post(drive + "/nodes/([^/]+)/comments/([^/]+)/resolve", on(true, resolve_comment));

  server.Get(drive + "/nodes/([^/]+)/activity", on(false, node_activity));
  server.Put(drive + "/trash/auto-delete", on(false, set_auto_delete));
}

}  // namespace drive::fake
