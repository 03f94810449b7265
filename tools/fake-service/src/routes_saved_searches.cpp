// Saved searches of an organization. A record is {"id", "name", "scope"
// ("user" or "organization"), "pinned", "namespaceId", "query", "mine"};
// `query` holds the search route's members as the page sent them. A caller
// sees their own searches and the organization's; only the author renames,
// pins or deletes one.
//
// Choices of this service: names are 1 to 100 bytes once trimmed; a caller
// keeps at most 50 searches; "namespaceId" must be one of the caller's
// drives in the organization.
#include <algorithm>

#include "list_routes.h"
#include "page_edges.h"
#include "tokens.h"

namespace drive::fake {

namespace {

constexpr std::size_t kSavedLimit = 50;

// The owner's id is not sent; the viewer only learns through "mine" whether the search is their
// own.
json::Json saved_json(const SavedSearch& s, const AccountId& viewer) {
  return json::Json{{"id", s.id},       {"name", s.name},
                    {"scope", s.scope}, {"pinned", s.pinned},
                    {"namespaceId", s.namespace_id}, {"query", s.query},
                    {"mine", s.owner == viewer}};
}

// Counts bytes, not characters, and expects a name already trimmed: fifty two-byte letters just
// fit.
std::optional<Refusal> bad_name(const std::string& name) {
  if (name.empty() || name.size() > 100) return refuse(400, "invalid_name", "1 to 100 bytes");
  return std::nullopt;
}

// Gives one empty result for a missing member, a member of another type and blank text. The
// callers build on that: an empty name fails bad_name, and an empty scope becomes "user".
std::string text_member(const json::Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? trimmed(it->get<std::string>()) : std::string();
}

}  // namespace

void add_saved_search_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string saved = R"(/v1/organizations/([^/]+)/saved-searches)";
  auto locked = [&state](Handler fn) { return locked_route(state, std::move(fn)); };

  server.Get(saved, locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    json::Json items = json::Json::array();
    // Other members' private searches are skipped here, while those with organization scope appear
    // for everyone with "mine" false.
    for (const SavedSearch& s : state.lists.saved[call->organization])
      if (s.owner == call->who.account || s.scope == "organization") items.push_back(saved_json(s, call->who.account));
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }));

  server.Post(saved, locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    // Filled by position, so the order must follow the fields of SavedSearch: id, owner, name,
    // scope, pinned, drive and query.
    SavedSearch s{random_token("ss_"), call->who.account, text_member(*body, "name"), text_member(*body, "scope"),
                  body->value("pinned", false), text_member(*body, "namespaceId"), body->value("query", json::Json::object())};
    if (auto bad = bad_name(s.name)) return refusal_reply(*bad);
    // Has to run before the check below, which would otherwise refuse a body that leaves the scope
    // out.
    if (s.scope.empty()) s.scope = "user";
    if (s.scope != "user" && s.scope != "organization") return refusal_reply(refuse(400, "bad_request", "scope"));
    if (!s.query.is_object()) return refusal_reply(refuse(400, "bad_request", "query"));
    // Compares the text form of the ids, so a malformed id needs no case of its own: it equals
    // none of the caller's drives and is refused like an unknown one.
    bool drive_ok = std::any_of(call->drives.begin(), call->drives.end(), [&](const Drive* d) { return d->id.to_string() == s.namespace_id; });
    if (!drive_ok) return refusal_reply(refuse(400, "bad_request", "namespaceId"));
    auto& list = state.lists.saved[call->organization];
    // Counts the caller's searches of both scopes; what others share with the organization does
    // not use up the caller's places. With 49 the new one is stored as the 50th, with 50 it is
    // refused.
    auto own = std::count_if(list.begin(), list.end(), [&](const SavedSearch& x) { return x.owner == call->who.account; });
    if (static_cast<std::size_t>(own) >= kSavedLimit) return refusal_reply(refuse(422, "saved_search_limit", "at most 50"));
    // Stores a copy, because `s` is still needed for the reply.
    list.push_back(s);
    return json_reply(201, saved_json(s, call->who.account));
  }));

  // The caller's own search of the path, or the refusal.
  auto own = [&state](const OrgCall& call, const httplib::Request& req) -> Outcome<SavedSearch*> {
    std::string id(req.matches[2]);
    for (SavedSearch& s : state.lists.saved[call.organization]) {
      if (s.id != id) continue;
      // Someone else's organization search is visible in the list, so a 403 gives nothing away. A
      // private one leaves the loop and gets the same 404 as an unknown id, which keeps its
      // existence hidden.
      if (s.owner != call.who.account) {
        if (s.scope == "organization") return refuse(403, "forbidden", "only its author changes it");
        break;
      }
      // Points into the stored list, so PATCH edits the record in place. The pointer holds only
      // until the list grows or shrinks.
      return &s;
    }
    return refuse(404, "not_found", "no such saved search");
  };

  // `own` is captured by value because the local lambda is gone once the routes are registered;
  // the state it refers to has to outlive the server.
  server.Patch(saved + "/([^/]+)", locked([&state, own](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    auto s = own(*call, req);
    if (!s) return refusal_reply(s.refusal());
    // Members the body leaves out keep their stored value, so a page can rename without touching
    // the pin.
    if (body->contains("name")) {
      std::string name = text_member(*body, "name");
      if (auto bad = bad_name(name)) return refusal_reply(*bad);
      (*s)->name = name;
    }
    if (body->contains("pinned")) {
      // Tested first because reading another JSON type as bool would throw instead of giving a
      // refusal.
      if (!(*body)["pinned"].is_boolean()) return refusal_reply(refuse(400, "bad_request", "pinned"));
      (*s)->pinned = (*body)["pinned"].get<bool>();
    }
    return json_reply(200, saved_json(**s, call->who.account));
  }));

  server.Delete(saved + "/([^/]+)", locked([&state, own](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto s = own(*call, req);
    if (!s) return refusal_reply(s.refusal());
    // Copied out because `s` points into the list being erased from: elements shift while the
    // predicate runs, and (*s)->id could then belong to another search.
    std::string id = (*s)->id;
    std::erase_if(state.lists.saved[call->organization], [&](const SavedSearch& x) { return x.id == id; });
    return empty_reply(204);
  }));
}

}  // namespace drive::fake
