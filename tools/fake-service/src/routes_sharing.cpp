// Sharing: people and groups of an organization and shares of an item with
// them; public and short links (routes_links.cpp) and file requests
// (routes_file_requests.cpp) join here, plus the plan features that gate
// links and requests (kept on the organization record).
//
// Choices of this service: any account with a role in one of the
// organization's drives is one of its people; sharing needs a role that may
// change the drive.
#include <algorithm>
#include <mutex>

#include "authorized.h"
#include "page_edges.h"
#include "routes.h"
#include "share_access.h"
#include "sharing_json.h"
#include "sharing_routes.h"

namespace drive::fake {

// Membership comes from two places: a role in some drive of the organization, or the extra people
// recorded for it, who need not have any drive.
bool in_organization(const State& state, const OrganizationId& org, const AccountId& account) {
  for (const Drive* d : state.drives.reachable(account))
    if (d->organization == org) return true;
  auto extra = state.sharing.people.find(org);
  return extra != state.sharing.people.end() && extra->second.count(account) != 0;
}

// Returns null for an unknown id. The pointer leads into the stored groups and holds only until
// that list changes.
const Group* group_of(const State& state, const std::string& id) {
  for (const Group& g : state.sharing.groups)
    if (g.id == id) return &g;
  return nullptr;
}

// Describes a share for either kind of grantee: a person has "userId", "name" and "email", a group
// has "groupId" and "name". An item that can't be found gets an empty name and the kind "file", so
// these members are present in each row and callers may read them without checking.
json::Json share_json(State& state, const ItemShare& s) {
  json::Json out{{"id", s.id}, {"nodeId", s.node.to_string()}, {"namespaceId", s.drive.to_string()}, {"role", s.role}};
  const Drive* d = state.drives.find(s.drive);
  const Node* n = d ? d->tree.find(s.node) : nullptr;
  out["nodeName"] = n ? n->name : "";
  out["kind"] = n && n->is_folder() ? "folder" : "file";
  if (s.account) {
    const Account* a = state.accounts.account(*s.account);
    out["userId"] = s.account->to_string();
    out["name"] = a ? a->name : "";
    out["email"] = a ? a->email : "";
  } else {
    const Group* g = group_of(state, s.group);
    out["groupId"] = s.group;
    out["name"] = g ? g->name : "";
  }
  return out;
}

// Adapts a handler that takes the state and the caller to the server's signature. The state is
// held by reference and must outlive the server; the handler is moved into the closure.
httplib::Server::Handler serve_sharing(State& state, SharingHandler fn) {
  return serve_authorized(state, [&state, fn = std::move(fn)](const httplib::Request& req, const Principal& who) {
    return fn(state, who, req);
  });
}

// Reads the organization from the first path group. Someone outside it gets a 404, so the reply
// does not confirm that the organization exists.
Outcome<OrganizationId> caller_org(const State& state, const httplib::Request& req, const Principal& who) {
  auto org = path_id<OrganizationId>(req, 1);
  if (!org) return org.refusal();
  if (!in_organization(state, *org, who.account)) return refuse(404, "not_found", "no such organization");
  return *org;
}

// An organization without a stored plan has all features and the default file size; a stored plan
// is used as it is, even with no features. The default is built afresh on each call and not saved.
SharingPlan plan_of(const State& state, const OrganizationId& org) {
  auto it = state.sharing.plans.find(org);
  if (it != state.sharing.plans.end()) return it->second;
  SharingPlan all;
  for (const char* f : Sharing::kAllFeatures) all.features.insert(f);
  all.largest_file = Sharing::kDefaultLargestFile;
  return all;
}

namespace {

const std::set<std::string, std::less<>> kRoles = {"viewer", "commenter", "editor"};

// Collects the ids in a set, because an account can qualify through a drive and as an extra
// person; the set removes the duplicate and orders the result by id.
std::vector<const Account*> people_of(State& state, const OrganizationId& org) {
  std::set<AccountId> ids;
  for (const auto& [id, pw] : state.page.passwords)
    if (in_organization(state, org, id)) ids.insert(id);
  auto extra = state.sharing.people.find(org);
  // Adds extra people who have no password entry and so did not come up in the loop above.
  if (extra != state.sharing.people.end()) ids.insert(extra->second.begin(), extra->second.end());
  std::vector<const Account*> out;
  // Ids without an account record are dropped, since there is no name or email to show.
  for (const auto& id : ids)
    if (const Account* a = state.accounts.account(id)) out.push_back(a);
  return out;
}

json::Json person(const Account& a) {
  return json::Json{{"id", a.id.to_string()}, {"name", a.name}, {"email", a.email}};
}

// The drive and live node named by the path (drive id, node id), for a
// caller who may read (or, with `write`, change) the drive.
Outcome<std::pair<Drive*, const Node*>> drive_node(State& state, const httplib::Request& req, const Principal& who, bool write) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  auto node = path_id<NodeId>(req, 2);
  if (!node) return node.refusal();
  // Access to the drive is settled before the node is looked up, so a caller who may not open the
  // drive learns nothing about which nodes it has.
  auto d = open_drive(state, *ns, who.account, write);
  if (!d) return d.refusal();
  const Node* n = (*d)->tree.find(*node);
  // An item that is no longer live gets the same answer as one that never existed.
  if (n == nullptr || !n->live()) return refuse(404, "not_found", "no such item");
  return std::make_pair(*d, n);
}

// Lists the organization's people whose name or email contains `q`, ignoring ASCII case; without
// `q` it lists all of them. The caller must belong to the organization too.
Reply people(State& state, const Principal& who, const httplib::Request& req) {
  auto o = caller_org(state, req, who);
  if (!o) return refusal_reply(o.refusal());
  std::string q = req.has_param("q") ? req.get_param_value("q") : "";
  std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  json::Json items = json::Json::array();
  for (const Account* a : people_of(state, *o)) {
    // Joining the two with a space lets one search cover both name and email.
    std::string hay = a->name + " " + a->email;
    std::transform(hay.begin(), hay.end(), hay.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (q.empty() || hay.find(q) != std::string::npos) items.push_back(person(*a));
  }
  return json_reply(200, json::Json{{"items", items}});
}

// Anyone in the organization sees all its groups with their members, not just the groups they are
// in.
Reply groups(State& state, const Principal& who, const httplib::Request& req) {
  auto o = caller_org(state, req, who);
  if (!o) return refusal_reply(o.refusal());
  json::Json items = json::Json::array();
  for (const Group& g : state.sharing.groups)
    if (g.organization == *o) {
      json::Json ids = json::Json::array();
      for (const AccountId& a : g.members) ids.push_back(a.to_string());
      items.push_back({{"id", g.id}, {"name", g.name}, {"memberCount", g.members.size()}, {"members", std::move(ids)}});
    }
  return json_reply(200, json::Json{{"items", items}});
}

// People (or, with `groups`, groups) with access to an item.
Reply item_shares(State& state, const Principal& who, const httplib::Request& req, bool groups) {
  // Reading the drive is enough to see who an item is shared with; share_item asks for the right
  // to change it.
  auto dn = drive_node(state, req, who, false);
  if (!dn) return refusal_reply(dn.refusal());
  json::Json items = json::Json::array();
  // A share with a person has an account and one with a group has none. Comparing has_value() with
  // `groups` therefore keeps people when it is false and groups when it is true.
  for (const ItemShare& s : state.sharing.shares)
    if (s.drive == dn->first->id && s.node == dn->second->id && (s.account.has_value() != groups)) items.push_back(share_json(state, s));
  return json_reply(200, json::Json{{"items", items}});
}

// Shares the item with more people (or groups); a second share with the
// same grantee changes its role.
Reply share_item(State& state, const Principal& who, const httplib::Request& req, bool groups) {
  auto dn = drive_node(state, req, who, true);
  if (!dn) return refusal_reply(dn.refusal());
  auto b = json_body(req);
  if (!b) return refusal_reply(b.refusal());
  std::string role = body_text(*b, "role");
  if (kRoles.count(role) == 0) return refusal_reply(refuse(400, "bad_request", "role"));
  json::Json ids = b->value(groups ? "groupIds" : "userIds", json::Json::array());
  if (!ids.is_array() || ids.empty()) return refusal_reply(refuse(400, "bad_request", "nobody to share with"));
  // Counts the ids as sent, so one that is repeated counts each time.
  if (ids.size() > 50) return refusal_reply(refuse(400, groups ? "too_many_groups" : "too_many_people"));
  const OrganizationId& o = dn->first->organization;
  // Each grantee is checked and collected here before any share is stored. If the third id of five
  // is refused, the first two have not been shared either.
  std::vector<ItemShare> made;
  for (const auto& raw : ids) {
    // The new id and sharer are used only if the share turns out to be new; otherwise the loop
    // further down takes just the role from this record.
    ItemShare s{"shr_" + NodeId().to_string(), dn->first->id, dn->second->id, std::nullopt, {}, role, who.account};
    if (groups) {
      const Group* g = raw.is_string() ? group_of(state, raw.get<std::string>()) : nullptr;
      if (g == nullptr || g->organization != o) return refusal_reply(refuse(400, "not_in_organization"));
      s.group = g->id;
    } else {
      auto id = AccountId::from_str(raw.is_string() ? raw.get<std::string>() : std::string());
      if (!id || !in_organization(state, o, *id)) return refusal_reply(refuse(400, "not_in_organization"));
      if (*id == who.account) return refusal_reply(refuse(400, "cannot_share_with_self"));
      s.account = *id;
    }
    made.push_back(std::move(s));
  }
  for (ItemShare& s : made) {
    // Searched afresh for each entry, since adding a share may move the list and invalidate
    // iterators. It also means that an id given twice finds the share its first copy just added,
    // so no duplicate is stored.
    auto same = std::find_if(state.sharing.shares.begin(), state.sharing.shares.end(), [&](const ItemShare& x) {
      return x.drive == s.drive && x.node == s.node && x.account == s.account && x.group == s.group;
    });
    if (same != state.sharing.shares.end()) same->role = s.role;
    else state.sharing.shares.push_back(s);
  }
  return json_reply(200, json::Json::object());
}

// Changes the role of one share (or, with `remove`, removes it).
Reply change_share(State& state, const Principal& who, const httplib::Request& req, bool groups, bool remove) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return refusal_reply(ns.refusal());
  std::string id(req.matches[2]);
  auto& all = state.sharing.shares;
  // The share must belong to the drive in the path and be of the route's kind, so the id of a
  // group share is not found under the people route.
  auto it = std::find_if(all.begin(), all.end(), [&](const ItemShare& s) { return s.id == id && s.drive == *ns && s.account.has_value() != groups; });
  // The person an item is shared with may take it off their own list.
  bool own = remove && it != all.end() && it->account == who.account;
  // Anyone but the recipient removing their own share needs the right to change the drive, and so
  // does any change of role. A group share has no account, so being in the group does not count as
  // owning it. The check comes before the 404 below, so a caller without that right can't find out
  // which share ids exist.
  if (!own) {
    auto d = open_drive(state, *ns, who.account, true);
    if (!d) return refusal_reply(d.refusal());
  }
  if (it == all.end()) return refusal_reply(refuse(404, "not_found", "no such share"));
  // Handled before the body is read, because a DELETE need not carry one.
  if (remove) {
    all.erase(it);
    return empty_reply(204);
  }
  auto b = json_body(req);
  if (!b) return refusal_reply(b.refusal());
  // The role is checked before it is written, so a refused change leaves the share as it was.
  if (kRoles.count(body_text(*b, "role")) == 0) return refusal_reply(refuse(400, "bad_request", "role"));
  it->role = body_text(*b, "role");
  return json_reply(200, share_json(state, *it));
}

// Everything the caller shares in a drive with people (or groups).
Reply caller_shares(State& state, const Principal& who, const httplib::Request& req, bool groups) {
  // Unlike item_shares, this covers the whole drive but only shares the caller made; read access
  // is enough. Shares of items no longer live are listed as well.
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return refusal_reply(ns.refusal());
  auto d = open_drive(state, *ns, who.account, false);
  if (!d) return refusal_reply(d.refusal());
  json::Json items = json::Json::array();
  for (const ItemShare& s : state.sharing.shares)
    if (s.drive == *ns && s.by == who.account && s.account.has_value() != groups) items.push_back(share_json(state, s));
  return json_reply(200, json::Json{{"items", items}});
}

}  // namespace

// Registers the people and group variants from the same code, told apart by a flag, and then the
// link and file request routes, so one call sets up all of sharing.
void add_sharing_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  const std::string org = R"(/v1/organizations/([^/]+))";
  server.Get(org + "/people", serve_sharing(state, people));
  server.Get(org + "/groups", serve_sharing(state, groups));

  // The flag is captured by value in each handler, since the loop variable is gone by the time a
  // request arrives.
  for (bool groups : {false, true}) {
    // The drive pattern has to bring exactly one capture group: drive_node reads the drive from
    // the first group and the node from the second.
    std::string path = drive + "/nodes/([^/]+)/" + (groups ? "groups" : "people");
    server.Get(path, serve_sharing(state, [groups](State& st, const Principal& who, const httplib::Request& req) {
      return item_shares(st, who, req, groups);
    }));
    server.Post(path, serve_sharing(state, [groups](State& st, const Principal& who, const httplib::Request& req) {
      return share_item(st, who, req, groups);
    }));
    std::string one = drive + (groups ? "/group-shares/([^/]+)" : "/people-shares/([^/]+)");
    // Both methods share one path and one function; `remove` selects between ending the share and
    // changing its role.
    for (bool remove : {true, false}) {
      auto change = serve_sharing(state, [groups, remove](State& st, const Principal& who, const httplib::Request& req) {
        return change_share(st, who, req, groups, remove);
      });
      if (remove) server.Delete(one, change);
      else server.Patch(one, change);
    }
  }
  for (bool groups : {false, true}) {
    server.Get(drive + (groups ? "/group-shares" : "/people-shares"),
               serve_sharing(state, [groups](State& st, const Principal& who, const httplib::Request& req) {
                 return caller_shares(st, who, req, groups);
               }));
  }

  add_link_routes(server, ctx);
  add_file_request_routes(server, ctx);
}

// Goes through plan_of, so an organization without a stored plan is shown with all features
// instead of an empty list.
json::Json plan_json(const State& state, const OrganizationId& org) {
  SharingPlan plan = plan_of(state, org);
  return json::Json{{"planFeatures", plan.features}, {"largestFile", plan.largest_file}};
}

}  // namespace drive::fake

namespace drive::fake {

// /__control/ steps of sharing tests (only with --control):
//   POST plan {organizationId, features: [names], largestFile?}
//   POST people {organizationId, accountId}: the account joins the organization's people
//   POST groups {organizationId, name, accountIds?} -> {id}
void add_sharing_controls(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  // Wraps a control step: the body is parsed first, then the step runs under the state's lock and
  // its result is sent as JSON. Steps report bad input by throwing, which ends as a 400 with the
  // message as "detail".
  auto post = [&state, &server](const char* path, std::function<json::Json(State&, const json::Json&)> fn) {
    server.Post(std::string("/__control/") + path, [&state, fn](const httplib::Request& req, httplib::Response& res) {
      auto body = json_body(req);
      try {
        // Thrown inside the try so that an unreadable body takes the same way out as errors from
        // the step itself.
        if (!body) throw std::invalid_argument("the body is not a JSON object");
        std::lock_guard lock(state.mutex);
        res.set_content(fn(state, *body).dump(), "application/json");
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(json::Json{{"code", "bad_request"}, {"detail", e.what()}}.dump(), "application/json");
      }
    });
  };
  // Returns a required text member; it throws when the member is missing or not a string, and so
  // may only be called from within a step.
  auto id = [](const json::Json& b, const char* key) {
    auto it = b.find(key);
    if (it == b.end() || !it->is_string()) throw std::invalid_argument(std::string("missing ") + key);
    return it->get<std::string>();
  };
  auto org = [id](const json::Json& b) {
    auto o = OrganizationId::from_str(id(b, "organizationId"));
    if (!o) throw std::invalid_argument("malformed organizationId");
    return *o;
  };
  // Takes the text instead of the body and a key, so it serves both the single "accountId" and the
  // elements of "accountIds".
  auto account = [](const std::string& text) {
    auto a = AccountId::from_str(text);
    if (!a) throw std::invalid_argument("malformed account id");
    return *a;
  };
  // Replaces the whole plan. Leaving "features" out stores a plan without any, which is the
  // opposite of having no stored plan, where plan_of grants them all.
  post("plan", [org](State& st, const json::Json& b) {
    SharingPlan plan;
    for (const auto& f : b.value("features", json::Json::array())) plan.features.insert(f.get<std::string>());
    plan.largest_file = b.value("largestFile", Sharing::kDefaultLargestFile);
    // By now the features have been read, and a bad organization id throws before the assignment,
    // so a failed step leaves the earlier plan in place.
    st.sharing.plans[org(b)] = plan;
    return json::Json::object();
  });
  post("people", [org, id, account](State& st, const json::Json& b) {
    // Adding the same account again changes nothing. An id without an account record is accepted,
    // but people_of leaves it out of the list.
    st.sharing.people[org(b)].insert(account(id(b, "accountId")));
    return json::Json::object();
  });
  post("groups", [org, account](State& st, const json::Json& b) {
    Group g{"grp_" + NodeId().to_string(), org(b), b.value("name", std::string("Group")), {}};
    // A malformed id throws here, before the group is stored, so no half-filled group is left
    // behind.
    for (const auto& a : b.value("accountIds", json::Json::array())) g.members.insert(account(a.get<std::string>()));
    st.sharing.groups.push_back(g);
    // Returns the generated id, which tests need to name the group in later calls.
    return json::Json{{"id", g.id}};
  });
}

}  // namespace drive::fake
