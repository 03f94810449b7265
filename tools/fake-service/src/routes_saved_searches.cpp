// Saved searches of an organization (GET, POST …/saved-searches), which the
// command palette offers.
//
// Choices of this service: a saved search has a "name" (1 to 100 code
// points), "pinned", an optional "namespaceId" and the "query" of the search
// screen; "scope" "organization" shares it with every member, anything else
// keeps it the caller's own; at most 100 per organization
// ("saved_search_limit").
#include "list_routes.h"
#include "page_edges.h"
#include "tokens.h"

namespace drive::fake {

namespace {

constexpr std::size_t kSavedLimit = 100;

bool visible(const json::Json& saved, const AccountId& account) {
  return saved.value("scope", "") == "organization" || saved.value("ownerId", "") == account.to_string();
}

}  // namespace

void add_saved_search_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string path = R"(/v1/organizations/([^/]+)/saved-searches)";
  server.Get(path, locked_route(state, [&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    json::Json items = json::Json::array();
    for (const json::Json& s : state.sharing.saved_searches[call->organization])
      if (visible(s, call->who.account)) items.push_back(s);
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }));
  server.Post(path, locked_route(state, [&state](const httplib::Request& req) {
    auto call = org_call(state, req, true);
    if (!call) return refusal_reply(call.refusal());
    auto body = json::Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return refusal_reply(refuse(400, "bad_request", "the body is not a JSON object"));
    std::string name = trimmed(body.value("name", ""));
    if (name.empty() || characters(name) > 100) return refusal_reply(refuse(400, "bad_request", "name"));
    auto& list = state.sharing.saved_searches[call->organization];
    if (list.size() >= kSavedLimit) return refusal_reply(refuse(409, "saved_search_limit"));
    json::Json saved{{"id", random_token("ss_")},
                     {"name", name},
                     {"pinned", body.value("pinned", false)},
                     {"scope", body.value("scope", "") == "organization" ? "organization" : "personal"},
                     {"ownerId", call->who.account.to_string()},
                     {"query", body.value("query", json::Json::object())}};
    if (body.contains("namespaceId") && body["namespaceId"].is_string()) saved["namespaceId"] = body["namespaceId"];
    list.push_back(saved);
    return json_reply(201, saved);
  }));
}

}  // namespace drive::fake
