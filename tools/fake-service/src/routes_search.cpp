// Searching and the team drives list. The name search looks at one drive's
// live nodes; the content search at the bytes of the files of the caller's
// drives in the organization; the history keeps each account's queries per
// organization, newest first, and the suggestions are the history's entries
// that start with the typed text.
//
// Choices of this service: names and contents match case-insensitively
// (ASCII letters folded); "relevance" puts exact names first, then names
// that start with the query, then the rest by name; content is searched in
// files of at most 1 MiB; a snippet is the 60 bytes around the first match;
// the history keeps 20 entries; a team drive's size is the size of its live
// files, and it "hasManager" when an account holds "owner" or "manager";
// whoever may create a team drive (an owner of a drive of the organization)
// becomes its "manager", and names are 1 to 100 bytes once trimmed.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <sstream>

#include "drive/core/time.h"
#include "list_routes.h"
#include "org_util.h"
#include "page_edges.h"
#include "tokens.h"

namespace drive::fake {

namespace {

// 1 << 20 is 1,048,576 bytes; a file of exactly that size is still searched.
constexpr std::size_t kContentLimit = 1 << 20;
constexpr std::size_t kHistoryLimit = 20;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed. Folding works byte by byte and keeps the length, which
// the content search relies on when it cuts a snippet.
std::string folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Splits a comma-separated parameter and drops empty parts, so "a,,b" gives a and b. A missing
// parameter gives an empty set, which `passes` takes as no restriction.
std::set<std::string> listed(const httplib::Request& req, const char* key) {
  std::set<std::string> out;
  std::stringstream in(req.get_param_value(key));
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) out.insert(part);
  return out;
}

// What both searches read from the request. An unset optional or an empty set means that the
// condition is not applied; `query` is already folded.
struct Filter {
  std::string query;
  std::set<std::string> types;
  std::optional<std::int64_t> after;
  std::optional<std::int64_t> before;
  std::optional<NodeId> within;
  bool archived = false;
};

// Parses the parameters shared by the name and content searches. A malformed time or node id is
// refused with the parameter's name, so a typing error does not quietly widen the result.
Outcome<Filter> read_filter(const httplib::Request& req) {
  Filter f;
  f.query = folded(req.get_param_value("q"));
  f.types = listed(req, "types");
  // Pairs each parameter with the field it fills, so both times go through the same parsing.
  for (auto [key, into] : {std::pair{"modifiedAfter", &f.after}, std::pair{"modifiedBefore", &f.before}}) {
    if (!req.has_param(key)) continue;
    auto ms = time::parse_rfc3339(req.get_param_value(key));
    if (!ms) return refuse(400, "bad_request", key);
    *into = *ms;
  }
  if (req.has_param("within")) {
    auto id = NodeId::from_str(req.get_param_value("within"));
    if (!id) return refuse(400, "bad_request", "within");
    f.within = *id;
  }
  // Archived nodes are let in by the exact word "include"; another value leaves them out as if the
  // parameter were missing.
  f.archived = req.get_param_value("archived") == "include";
  return f;
}

// Tells whether a node meets the conditions other than the query, which each search tests in its
// own way.
bool passes(const State& state, const Drive& d, const Node& n, const Filter& f) {
  // The root stands for the drive itself and is not a result.
  if (n.id == d.tree.root()) return false;
  if (!f.types.empty() && f.types.count(search_type(d, n)) == 0) return false;
  // The range includes its start and excludes its end: with 1000 and 2000, nodes changed at 1000
  // and 1999 pass and one changed at 2000 does not. Adjoining ranges therefore never return a node
  // twice.
  if (f.after && n.updated_ms < *f.after) return false;
  if (f.before && n.updated_ms >= *f.before) return false;
  // The folder itself is ruled out by name, so only what lies below it is found.
  if (f.within && (n.id == *f.within || !d.tree.within(n.id, *f.within))) return false;
  // Looks up the node's own id in the archive, not those of the folders above it.
  if (!f.archived && state.lists.archived.count(n.id) != 0) return false;
  return true;
}

// Ranks a name for sorting, lower first; both texts must be folded already. For "plan", the name
// "plan" gives 0, "plan b" gives 1 and "my plan" gives 2. Calling rfind with position 0 tests the
// start only, without scanning the rest.
int relevance(const std::string& name, const std::string& query) {
  if (name == query) return 0;
  return name.rfind(query, 0) == 0 ? 1 : 2;
}

// Joins the blocks of the node's current revision in order, so a match that runs across two blocks
// is found. A node without a known revision, or above the size limit, gives empty text, which
// cannot match because the content search asks for at least two bytes.
std::string content_of(const Drive& d, const Node& n) {
  if (!n.revision) return {};
  auto r = d.revisions.find(*n.revision);
  if (r == d.revisions.end() || static_cast<std::size_t>(r->second.size) > kContentLimit) return {};
  std::string bytes;
  for (const ContentHash& h : r->second.blocks)
    if (auto b = d.blocks.find(h); b != d.blocks.end()) bytes += b->second;
  return bytes;
}

}  // namespace

// Describes a drive as `me` sees it. The size is summed over the live files on each call, so it
// needs no upkeep when files change, but costs a walk of the whole tree.
json::Json team_drive_record(const AccountId& me, const Drive& d) {
  std::int64_t size = 0;
  // Folders and files without a revision add nothing. Each file counts with the full size of its
  // current revision, even if it shares blocks with another.
  for (const Node* n : d.tree.live_page(std::nullopt, std::nullopt, SIZE_MAX))
    if (!n->is_folder() && n->revision)
      if (auto r = d.revisions.find(*n->revision); r != d.revisions.end()) size += r->second.size;
  bool manager = std::any_of(d.roles.begin(), d.roles.end(),
                             [](const auto& r) { return r.second == "owner" || r.second == "manager"; });
  json::Json j{{"id", d.id.to_string()},         {"organizationId", d.organization.to_string()},
               {"name", d.name},                 {"memberCount", d.roles.size()},
               {"size", size},                   {"hasManager", manager},
               {"rootNodeId", d.id.to_string()}, {"role", nullptr}};
  // "role" stays null for a caller who holds none, which happens because the team drive list is
  // not limited to the caller's drives.
  if (auto role = d.roles.find(me); role != d.roles.end()) j["role"] = role->second;
  return j;
}

void add_search_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string org = R"(/v1/organizations/([^/]+))";
  auto locked = [&state](Handler fn) { return locked_route(state, std::move(fn)); };

  server.Get(std::string(kDrive) + "/search", locked([&state](const httplib::Request& req) {
    Actor actor;
    auto d = caller_drive(state, req, false, &actor);
    if (!d) return refusal_reply(d.refusal());
    auto window = page_window(req, 50, 200);
    if (!window) return refusal_reply(window.refusal());
    auto filter = read_filter(req);
    if (!filter) return refusal_reply(filter.refusal());
    bool by_modified = req.get_param_value("sort") == "modified";
    std::vector<const Node*> found;
    // An empty query is found at position 0 of each name, so a request without `q` lists
    // everything the filter lets through.
    for (const Node* n : (*d)->tree.live_page(std::nullopt, std::nullopt, SIZE_MAX))
      if (passes(state, **d, *n, *filter) && folded(n->name).find(filter->query) != std::string::npos)
        found.push_back(n);
    // Newest first, or by rank and then folded name. The stable sort keeps the tree's order for
    // nodes that compare equal, such as "Plan" and "plan", so repeated requests page through the
    // same sequence.
    std::stable_sort(found.begin(), found.end(), [&](const Node* a, const Node* b) {
      if (by_modified) return a->updated_ms > b->updated_ms;
      std::string x = folded(a->name), y = folded(b->name);
      int ra = relevance(x, filter->query), rb = relevance(y, filter->query);
      return ra != rb ? ra < rb : x < y;
    });
    // The whole result is built before window_body gets it along with the requested window.
    std::vector<json::Json> all;
    for (const Node* n : found) all.push_back(list_item(state, actor.account, **d, *n));
    return json_reply(200, window_body(std::move(all), *window));
  }));

  server.Get(org + "/search/content", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto filter = read_filter(req);
    if (!filter) return refusal_reply(filter.refusal());
    // Counts bytes of the folded query, so a single letter that takes two bytes in UTF-8 is long
    // enough.
    if (filter->query.size() < 2) return refusal_reply(refuse(400, "query_too_short", "at least 2 characters"));
    // Only narrows the loop over the caller's drives: a well-formed id of some other drive gives
    // an empty list, not a refusal.
    std::optional<NamespaceId> only;
    if (req.has_param("namespaceId")) {
      auto ns = NamespaceId::from_str(req.get_param_value("namespaceId"));
      if (!ns) return refusal_reply(refuse(400, "bad_request", "namespaceId"));
      only = *ns;
    }
    json::Json items = json::Json::array();
    for (Drive* d : call->drives) {
      if (only && d->id != *only) continue;
      for (const Node* n : d->tree.live_page(std::nullopt, std::nullopt, SIZE_MAX)) {
        // The cheap tests run first, since content_of has to put the whole file together in
        // memory.
        if (n->is_folder() || !passes(state, *d, *n, *filter)) continue;
        std::string text = content_of(*d, *n);
        // The position is found in the folded copy but used on the original text, which works
        // because folding keeps each byte in its place.
        auto at = folded(text).find(filter->query);
        if (at == std::string::npos) continue;
        // Starts up to 20 bytes before the match: a match at 100 gives bytes 80 to 139, one at 5
        // starts at 0. The comparison also keeps the unsigned subtraction from wrapping round.
        // Near the end of the text the snippet is simply shorter.
        std::size_t from = at > 20 ? at - 20 : 0;
        items.push_back(json::Json{{"item", list_item(state, call->who.account, *d, *n)},
                                   {"namespaceId", d->id.to_string()},
                                   {"snippet", text.substr(from, 60)}});
      }
    }
    return json_reply(200, json::Json{{"available", true}, {"items", std::move(items)}});
  }));

  server.Get(org + "/search/suggestions", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    // With nothing typed, each entry starts with the empty text and the whole history is
    // suggested.
    std::string typed = folded(req.get_param_value("q"));
    json::Json items = json::Json::array();
    for (const HistoryEntry& e : state.lists.history[{call->who.account, call->organization}])
      if (folded(e.query).rfind(typed, 0) == 0) items.push_back(json::Json{{"id", e.id}, {"query", e.query}});
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }));

  server.Post(org + "/search/history", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    std::string query = body_text(*body, "query");
    if (query.empty()) return refusal_reply(refuse(400, "bad_request", "query"));
    auto& list = state.lists.history[{call->who.account, call->organization}];
    // Dropping the old entry first makes a repeated query move to the front under a new id instead
    // of appearing twice. The comparison is exact, so "Plan" and "plan" remain two entries.
    std::erase_if(list, [&](const HistoryEntry& e) { return e.query == query; });
    list.insert(list.begin(), HistoryEntry{random_token("sh_"), query});
    // New entries go in at the front, so cutting the tail drops the oldest: the 21st goes when a
    // new one arrives. The front entry read below is always the one just added.
    if (list.size() > kHistoryLimit) list.resize(kHistoryLimit);
    return json_reply(201, json::Json{{"id", list.front().id}, {"query", query}});
  }));

  server.Delete(org + "/search/history", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    // Erasing a history that does not exist changes nothing, so clearing twice answers 204 both
    // times.
    state.lists.history.erase({call->who.account, call->organization});
    return empty_reply(204);
  }));

  server.Delete(org + "/search/history/([^/]+)", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    std::string id(req.matches[2]);
    auto& list = state.lists.history[{call->who.account, call->organization}];
    // Only the caller's own history is searched, so the id of someone else's entry gets the same
    // 404 as an unknown one.
    if (std::erase_if(list, [&](const HistoryEntry& e) { return e.id == id; }) == 0)
      return refusal_reply(refuse(404, "not_found", "no such entry"));
    return empty_reply(204);
  }));

  server.Get(org + "/team-drives", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    json::Json items = json::Json::array();
    // Lists the organization's team drives whether or not the caller has a role in them. Converted
    // retained drives show up here because their kind is now "team".
    for (const Drive* d : state.drives.in_organization(call->organization))
      if (d->kind == "team") items.push_back(team_drive_record(call->who.account, *d));
    // A failed membership lookup does not refuse the request; the list is still sent, with
    // "canCreate" false.
    auto ms = membership(state, req, call->who);
    const bool can_create = ms && manages(*ms->me);
    return json_reply(200, json::Json{{"items", std::move(items)}, {"planIncludesTeamDrives", true}, {"canCreate", can_create}});
  }));

  server.Get(org + "/team-drives/([^/]+)/members", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto ns = NamespaceId::from_str(std::string(req.matches[2]));
    const Drive* d = ns ? state.drives.find(*ns) : nullptr;
    // A malformed id, a drive of another organization and a drive of another kind all get the same
    // answer, so the reply does not tell them apart.
    if (d == nullptr || d->organization != call->organization || d->kind != "team")
      return refusal_reply(refuse(404, "not_found", "no such team drive"));
    json::Json items = json::Json::array();
    // A role holder without an account record is still listed, with empty name and email, so that
    // the rows agree with "memberCount".
    for (const auto& [account, role] : d->roles) {
      const Account* a = state.accounts.account(account);
      items.push_back(json::Json{{"accountId", account.to_string()},
                                 {"name", a ? a->name : ""},
                                 {"email", a ? a->email : ""},
                                 {"role", role}});
    }
    return json_reply(200, json::Json{{"drive", team_drive_record(call->who.account, *d)}, {"items", std::move(items)}});
  }));
}

}  // namespace drive::fake
