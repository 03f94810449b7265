// An organization's takedown cases (filed through the org-admin control) and
// the appeal of one: a message of 1 to 2000 characters, taken while the
// case is "actioned" or "open".
#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

Reply takedowns(State&, const httplib::Request&, const Membership& ms, const Principal&) {
  return json_reply(200, json::Json{{"items", ms.org->takedowns}});
}

Reply appeal(State&, const httplib::Request& req, const Membership& ms, const Principal&) {
  json::Json* c = find_id(ms.org->takedowns, std::string(req.matches[2]));
  if (c == nullptr) return refusal_reply(refuse(404, "not_found", "no such case"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string message = trimmed(body_text(*body, "message"));
  if (characters(message) < 1 || characters(message) > 2000) return refusal_reply(refuse(400, "validation_failed", "a message has 1 to 2000 characters"));
  if (c->value("state", "") != "actioned" && c->value("state", "") != "open") return refusal_reply(refuse(409, "appeal_closed", "this case takes no appeal"));
  (*c)["state"] = "appealed";
  (*c)["appeal"] = message;
  return json_reply(200, *c);
}

}  // namespace

void add_takedown_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  server.Get(org + "/takedowns", in_org(state, true, takedowns));
  server.Post(org + R"(/takedowns/([^/]+)/appeal)", in_org(state, true, appeal));
}

}  // namespace drive::fake
