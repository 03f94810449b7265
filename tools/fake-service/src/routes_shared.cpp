// What is shared with the caller (GET /v1/shared-with-me) and sharing
// several items at once (POST …/bulk/share).
//
// Choices of this service: the list holds every live item a people or group
// share reaches the caller with, one row per item (a share with the caller
// in person wins over a group's), filtered by `organizationId`, a
// case-insensitive name part `q`, `kind` ("folder" or "file") and `sharedBy`
// (an account id); `sharers` names everyone who shared something on the
// unfiltered list. A bulk share answers one entry per item: "done",
// "unchanged" when every grantee already held that role, or "failed" with a
// reason ("not_found", "forbidden", "root_folder", "too_many_people",
// "too_many_groups").
#include <algorithm>
#include <cctype>

#include "authorized.h"
#include "list_routes.h"
#include "page_edges.h"
#include "share_access.h"
#include "sharing_json.h"

namespace drive::fake {

namespace {

// Applies to people and groups separately, so one call can name 50 of each.
constexpr std::size_t kGranteeLimit = 50;
const std::set<std::string, std::less<>> kShareRoles = {"viewer", "commenter", "editor"};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A missing parameter and an empty one both come back empty, which the caller takes as no filter.
std::string param(const httplib::Request& req, const char* key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// Works in two passes: the first picks one share per item, the second collects the sharers and
// applies the remaining filters.
Reply shared_with_me(State& state, const Principal& who, const httplib::Request& req) {
  std::string org = param(req, "organizationId"), q = lower(param(req, "q")), kind = param(req, "kind"), by = param(req, "sharedBy");
  if (!kind.empty() && kind != "folder" && kind != "file") return refusal_reply(refuse(400, "bad_request", "kind"));
  // Points into state.sharing.shares, so no share may be added or removed before the reply is
  // built.
  std::vector<const ItemShare*> rows;
  for (const ItemShare& s : state.sharing.shares) {
    if (!share_reaches(state, s, who.account)) continue;
    const Drive* d = state.drives.find(s.drive);
    const Node* n = d ? d->tree.find(s.node) : nullptr;
    // Shares of items that are gone or no longer live are passed over, not deleted. The
    // organization is tested in this pass, so it narrows the sharers too, unlike the filters of
    // the second pass.
    if (n == nullptr || !n->live() || (!org.empty() && d->organization.to_string() != org)) continue;
    // Looks for a row of the same item. A share in person takes over the place of a group's,
    // keeping its position; between two group shares the first one stays.
    auto same = std::find_if(rows.begin(), rows.end(), [&](const ItemShare* r) { return r->drive == s.drive && r->node == s.node; });
    if (same == rows.end()) rows.push_back(&s);
    else if (s.account && !(*same)->account) *same = &s;
  }
  json::Json items = json::Json::array(), sharers = json::Json::array();
  std::set<AccountId> named;
  for (const ItemShare* s : rows) {
    const Account* sharer = state.accounts.account(s->by);
    // `insert` reports true only the first time, so each sharer is named once. This stands before
    // the filters so that choosing one sharer does not remove the others from the list to choose
    // from.
    if (named.insert(s->by).second) sharers.push_back({{"id", s->by.to_string()}, {"name", sharer ? sharer->name : ""}});
    // Supplies the "nodeName" and "kind" that the next two filters read.
    json::Json row = share_json(state, *s);
    if (!q.empty() && lower(row["nodeName"].get<std::string>()).find(q) == std::string::npos) continue;
    if (!kind.empty() && row["kind"] != kind) continue;
    if (!by.empty() && s->by.to_string() != by) continue;
    row["via"] = s->account ? "person" : "group";
    row["sharedBy"] = {{"id", s->by.to_string()}, {"name", sharer ? sharer->name : ""}};
    items.push_back(std::move(row));
  }
  return json_reply(200, json::Json{{"items", std::move(items)}, {"sharers", std::move(sharers)}});
}

// The grantees of a bulk share, checked against the organization.
struct Grantees {
  // Once `grantees` has returned, each entry belongs to the organization, the caller is not among
  // the people and the two lists are not both empty.
  std::vector<AccountId> people;
  std::vector<std::string> groups;
};

// Resolves the ids once for the whole call. The first bad one refuses everything, and since this
// runs before the items are touched, nothing has been shared by then.
Outcome<Grantees> grantees(const State& state, const OrgCall& call, const json::Json& body) {
  Grantees g;
  for (const auto& raw : body.value("userIds", json::Json::array())) {
    auto id = AccountId::from_str(raw.is_string() ? raw.get<std::string>() : std::string());
    if (!id || !in_organization(state, call.organization, *id)) return refuse(400, "not_in_organization");
    if (*id == call.who.account) return refuse(400, "cannot_share_with_self");
    g.people.push_back(*id);
  }
  for (const auto& raw : body.value("groupIds", json::Json::array())) {
    // A group of another organization gets the same refusal as one that does not exist.
    const Group* group = raw.is_string() ? group_of(state, raw.get<std::string>()) : nullptr;
    if (group == nullptr || group->organization != call.organization) return refuse(400, "not_in_organization");
    g.groups.push_back(group->id);
  }
  if (g.people.empty() && g.groups.empty()) return refuse(400, "bad_request", "nobody to share with");
  return g;
}

// Shares one item with every grantee; "done", "unchanged" or a failure reason.
std::string share_item(State& state, const OrgCall& call, const Grantees& g, const std::string& role, const json::Json& item) {
  // The limits are tested per item so that they come back as a reason in each entry: with 51
  // people the call still answers 200 and each item that gets this far fails with
  // "too_many_people".
  if (g.people.size() > kGranteeLimit) return "too_many_people";
  if (g.groups.size() > kGranteeLimit) return "too_many_groups";
  auto ns = NamespaceId::from_str(item.is_object() ? item.value("namespaceId", "") : "");
  auto node = NodeId::from_str(item.is_object() ? item.value("nodeId", "") : "");
  // Searches only the drives the call resolved for this caller, so any other drive is "not_found",
  // just like a malformed id.
  auto drive = ns ? std::find_if(call.drives.begin(), call.drives.end(), [&](Drive* d) { return d->id == *ns; }) : call.drives.end();
  if (!node || drive == call.drives.end()) return "not_found";
  Drive& d = **drive;
  const Node* n = d.tree.find(*node);
  if (n == nullptr || !n->live()) return "not_found";
  // `at` throws if the caller has no role, so this relies on call.drives holding only drives in
  // which they have one.
  if (d.roles.at(call.who.account) == "viewer") return "forbidden";
  if (!n->parent) return "root_folder";
  bool changed = false;
  // Adds the share or updates its role, and sets `changed` only if something differs. A person's
  // share has no group and a group's has no account, so the two cannot be mistaken for each other.
  // If two of three grantees already hold the role, the third makes the item "done". An existing
  // share keeps its id and its first sharer.
  auto grant = [&](std::optional<AccountId> account, const std::string& group) {
    auto& all = state.sharing.shares;
    auto it = std::find_if(all.begin(), all.end(), [&](const ItemShare& s) { return s.drive == d.id && s.node == n->id && s.account == account && s.group == group; });
    if (it == all.end()) all.push_back(ItemShare{"shr_" + NodeId().to_string(), d.id, n->id, account, group, role, call.who.account});
    else if (it->role != role) it->role = role;
    else return;
    changed = true;
  };
  for (const AccountId& a : g.people) grant(a, {});
  for (const std::string& id : g.groups) grant(std::nullopt, id);
  return changed ? "done" : "unchanged";
}

Reply bulk_share(State& state, const httplib::Request& req) {
  auto read = json_body(req);
  if (!read) return refusal_reply(read.refusal());
  const json::Json& body = *read;
  if (!body.contains("items") || !body["items"].is_array()) return refusal_reply(refuse(400, "bad_request", "items"));
  // Faults of the call as a whole, such as this one, refuse it before any item is shared; faults
  // of a single item only mark that item's entry.
  if (body["items"].size() > ListsModel::kBulkLimit) return refusal_reply(refuse(400, "too_many_items", "at most 100 items per call"));
  std::string role = body.value("role", "");
  if (kShareRoles.count(role) == 0) return refusal_reply(refuse(400, "bad_request", "role"));
  auto call = org_call(state, req, true);
  if (!call) return refusal_reply(call.refusal());
  auto who = grantees(state, *call, body);
  if (!who) return refusal_reply(who.refusal());
  json::Json results = json::Json::array();
  // Items are independent: one that fails neither stops the rest nor undoes those already shared.
  for (const auto& item : body["items"]) {
    std::string status = share_item(state, *call, *who, role, item);
    // Repeats the ids as sent so the page can match entries to items; an entry that is not an
    // object gets empty ones.
    json::Json entry{{"namespaceId", item.is_object() ? item.value("namespaceId", "") : ""}, {"nodeId", item.is_object() ? item.value("nodeId", "") : ""}};
    if (status == "done" || status == "unchanged") entry["status"] = status;
    else entry.update({{"status", "failed"}, {"reason", status}});
    results.push_back(std::move(entry));
  }
  return json_reply(200, json::Json{{"results", std::move(results)}});
}

}  // namespace

void add_shared_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Get("/v1/shared-with-me", serve_authorized(state, [&state](const httplib::Request& req, const Principal& who) {
    return shared_with_me(state, who, req);
  }));
  // This handler finds its caller itself through org_call, so it is wrapped without the Principal
  // that the route above receives.
  server.Post(R"(/v1/organizations/([^/]+)/bulk/share)", locked_route(state, [&state](const httplib::Request& req) {
    return bulk_share(state, req);
  }));
}

}  // namespace drive::fake
