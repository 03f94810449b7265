// An organization's groups: create, rename, delete, and their members.
// Groups live with the sharing records, which the share dialog reads too;
// GET .../groups is the sharing routes' list, which members read too.
#include <algorithm>

#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"
#include "sharing.h"

namespace drive::fake {

namespace {

// The first capture of the route is the organization, the second the group's id. A group of
// another organization is passed over, so it gets the same 404 as an unknown id. The pointer leads
// into state.sharing.groups, so it must not be used after that list grows or shrinks.
Group* group_of(State& state, const httplib::Request& req, const Membership& ms) {
  std::string id(req.matches[2]);
  for (Group& g : state.sharing.groups)
    if (g.id == id && g.organization == ms.id) return &g;
  return nullptr;
}

json::Json group_json(const Group& g) {
  json::Json ids = json::Json::array();
  for (const AccountId& a : g.members) ids.push_back(a.to_string());
  return json::Json{{"id", g.id}, {"name", g.name}, {"memberCount", g.members.size()}, {"members", std::move(ids)}};
}

// Used by create and rename alike. The name is judged and returned trimmed, so "  Design " is
// stored as "Design" and a name of spaces alone is refused as empty.
Outcome<std::string> group_name(State& state, const httplib::Request& req, const Membership& ms) {
  auto body = json_body(req);
  if (!body) return body.refusal();
  std::string name = trimmed(body_text(*body, "name"));
  if (characters(name) < 1 || characters(name) > 100) return refuse(400, "validation_failed", "a name has 1 to 100 characters");
  // Names are compared exactly and within one organization only: two organizations may both have a
  // "Design", and "design" may stand beside "Design".
  for (const Group& g : state.sharing.groups)
    if (g.organization == ms.id && g.name == name) return refuse(409, "group_name_taken", "a group has this name");
  return name;
}

Reply create_group(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  auto name = group_name(state, req, ms);
  if (!name) return refusal_reply(name.refusal());
  state.sharing.groups.push_back(Group{NodeId().to_string(), ms.id, *name, {}});
  record(state, ms, who, "settings_changed", "group " + *name);
  return json_reply(201, group_json(state.sharing.groups.back()));
}

// PATCH renames, DELETE removes.
Reply group(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  Group* g = group_of(state, req, ms);
  if (g == nullptr) return refusal_reply(refuse(404, "not_found", "no such group"));
  if (req.method == "DELETE") {
    // Compares addresses, not names or ids, so exactly the entry found above goes. After this g no
    // longer points at that group and must not be read.
    std::erase_if(state.sharing.groups, [&](const Group& x) { return &x == g; });
    return empty_reply(204);
  }
  auto name = group_name(state, req, ms);
  if (!name) return refusal_reply(name.refusal());
  // g is still good here because group_name only reads the list.
  g->name = *name;
  return json_reply(200, group_json(*g));
}

// GET lists, POST adds one by "userId", DELETE of a member removes them.
Reply group_members(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  // Serves two route patterns, with and without a member's id at the end; both go through the same
  // check of the group first.
  Group* g = group_of(state, req, ms);
  if (g == nullptr) return refusal_reply(refuse(404, "not_found", "no such group"));
  if (req.method == "GET") {
    json::Json items = json::Json::array();
    for (const AccountId& id : g->members) {
      // A member whose account is not found stays in the list, with an empty e-mail and name.
      const Account* a = state.accounts.account(id);
      items.push_back(json::Json{{"userId", id.to_string()}, {"email", a ? a->email : ""}, {"displayName", a ? a->name : ""}});
    }
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }
  if (req.method == "DELETE") {
    // The third capture exists only in the pattern registered for DELETE, so it must not be read
    // on the GET and POST paths.
    auto id = AccountId::from_str(std::string(req.matches[3]));
    // A malformed id and an id outside the group answer alike; erase returns 0 when nothing was
    // removed.
    if (!id || g->members.erase(*id) == 0) return refusal_reply(refuse(404, "not_found", "not in the group"));
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto account = AccountId::from_str(body_text(*body, "userId"));
  // Only members of the organization can join its groups, so an existing account from elsewhere is
  // refused like an unknown one.
  if (!account || member_of(*ms.org, *account) == nullptr) return refusal_reply(refuse(404, "not_found", "no such member"));
  // insert reports false for an account already in the set and leaves the set as it was.
  if (!g->members.insert(*account).second) return refusal_reply(refuse(409, "already_member", "already in the group"));
  return empty_reply(204);
}

}  // namespace

void add_group_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  using V = Verb;
  server.Post(org + "/groups", in_org(state, true, create_group));
  serve_verbs(server, org + R"(/groups/([^/]+))", in_org(state, true, group), {V::Patch, V::Delete});
  serve_verbs(server, org + R"(/groups/([^/]+)/members)", in_org(state, true, group_members), {V::Get, V::Post});
  serve_verbs(server, org + R"(/groups/([^/]+)/members/([^/]+))", in_org(state, true, group_members), {V::Delete});
}

}  // namespace drive::fake
