// An organization's audit log and its alert rules. The log answers pages of
// 50 ("nextCursor" is the offset of the next page), newest first, filtered
// by "from", "to" (RFC 3339), "actor" (e-mail), "group" (group id),
// "action", "outcome" and "ip"; "eventId" answers that one event.
// GET .../audit/events names the actions the log knows. Exports answer
// text: CSV with a header line, or one JSON object a line. Alert rules: kind
// "failed_sign_ins", "mass_download", "sharing_spike" or "admin_change";
// threshold 1 to 1000; window 5 to 1440 minutes; cool-down 0 to 1440
// minutes; one to 20 recipients (400 "validation_failed").
#include <algorithm>

#include "drive/core/time.h"
#include "org_admin_routes.h"
#include "routes.h"
#include "sharing.h"

namespace drive::fake {

namespace {

constexpr std::size_t kAuditPage = 50;
// Only audit_events uses this list. The "action" filter compares with the text of the events and
// does not look here.
const char* const kActions[] = {"sign_in", "sign_in_failed", "file_download", "file_share", "member_role_changed",
                                "member_removed", "settings_changed"};
const char* const kRuleKinds[] = {"failed_sign_ins", "mass_download", "sharing_spike", "admin_change"};

// True when the event passes all the filters given. A parameter that is absent or empty does not
// filter, and both the paged log and the export rely on this one check.
bool matches_filters(const json::Json& e, const httplib::Request& req, const State& state) {
  auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
  auto at = time::parse_rfc3339(e.value("at", ""));
  // Both bounds are inclusive: an event exactly at "from" or "to" stays. A bound that does not
  // parse is ignored, and an event without a readable time passes both.
  if (auto from = time::parse_rfc3339(param("from")); from && at && *at < *from) return false;
  if (auto to = time::parse_rfc3339(param("to")); to && at && *at > *to) return false;
  for (const char* key : {"action", "outcome", "ip"})
    if (!param(key).empty() && e.value(key, "") != param(key)) return false;
  if (!param("actor").empty() && e.value("actor", "") != param("actor")) return false;
  // The event's "actorId" must parse and be a member of the named group. An unknown group
  // therefore matches no event, rather than lifting the filter.
  if (!param("group").empty()) {
    auto actor = AccountId::from_str(e.value("actorId", ""));
    bool in = false;
    for (const Group& g : state.sharing.groups) in = in || (g.id == param("group") && actor && g.members.contains(*actor));
    if (!in) return false;
  }
  return true;
}

Reply audit(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  // A request for one event is answered before the cursor and the filters are looked at, in the
  // same shape as a page with no next one.
  if (req.has_param("eventId")) {
    for (const auto& e : ms.org->audit)
      if (e.value("id", "") == req.get_param_value("eventId")) return json_reply(200, json::Json{{"items", json::Json::array({e})}, {"nextCursor", nullptr}});
    return refusal_reply(refuse(404, "not_found", "no such event"));
  }
  std::size_t offset = 0;
  if (req.has_param("cursor")) {
    std::string c = req.get_param_value("cursor");
    // Digits only, and at most nine of them, keep std::stoul from throwing: the largest value,
    // 999999999, fits even a 32-bit unsigned long.
    if (c.empty() || c.size() > 9 || c.find_first_not_of("0123456789") != std::string::npos) return refusal_reply(refuse(400, "validation_failed", "bad cursor"));
    offset = std::stoul(c);
  }
  json::Json items = json::Json::array();
  std::size_t seen = 0;
  bool more = false;
  // Goes through the events in their stored order, without sorting, so the order of the pages is
  // the order of this list.
  for (const auto& e : ms.org->audit) {
    if (!matches_filters(e, req, state)) continue;
    // Counts only matching events, so the cursor is an offset into the filtered log and holds only
    // with the same filters. With cursor "50" the first 50 matches are skipped and the 51st is the
    // first one answered.
    if (seen++ < offset) continue;
    // A match found when the page is already full proves that another page exists; it is not
    // added. With exactly 50 matches the loop runs out first and "nextCursor" is null.
    if (items.size() == kAuditPage) {
      more = true;
      break;
    }
    items.push_back(e);
  }
  return json_reply(200, json::Json{{"items", std::move(items)}, {"nextCursor", more ? json::Json(std::to_string(offset + kAuditPage)) : json::Json(nullptr)}});
}

Reply audit_export(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  std::string format = req.has_param("format") ? req.get_param_value("format") : "";
  if (format != "csv" && format != "jsonl") return refusal_reply(refuse(400, "validation_failed", "format is csv or jsonl"));
  json::Json rows = json::Json::array();
  // The export takes the same filters as the log but has no pages: all matches go out at once.
  for (const auto& e : ms.org->audit)
    if (matches_filters(e, req, state)) rows.push_back(e);
  if (format == "csv") return text_reply(csv(rows, {"at", "actor", "action", "outcome", "ip", "target"}), "text/csv");
  std::string out;
  // dump() without an indent writes no line breaks, and those inside strings are escaped, so each
  // event stays on one line.
  for (const auto& e : rows) out += e.dump() + "\n";
  return text_reply(std::move(out), "application/x-ndjson");
}

// Lays the known members of `body` over the old rule, or over a fresh unpaused one when `old` is
// null, and checks the merged result. A PATCH thus meets the same limits as a POST. Other members
// of the body are dropped, an "id" among them, and `old` itself is not touched.
Outcome<json::Json> rule_from(const json::Json& body, const json::Json* old) {
  json::Json rule = old ? *old : json::Json{{"paused", false}};
  for (const char* key : {"kind", "threshold", "windowMinutes", "cooldownMinutes", "recipients", "paused"})
    if (body.contains(key)) rule[key] = body[key];
  auto kind = rule.value("kind", "");
  if (std::find(std::begin(kRuleKinds), std::end(kRuleKinds), kind) == std::end(kRuleKinds)) return refuse(400, "validation_failed", "unknown kind");
  // True for a whole number within both bounds, ends included. For "windowMinutes" 5 and 1440
  // pass, while 4, 5.5, "5" and a missing member fail.
  auto in = [&](const char* key, std::int64_t lo, std::int64_t hi) {
    return rule.contains(key) && rule[key].is_number_integer() && rule[key].get<std::int64_t>() >= lo && rule[key].get<std::int64_t>() <= hi;
  };
  if (!in("threshold", 1, 1000) || !in("windowMinutes", 5, 1440) || !in("cooldownMinutes", 0, 1440))
    return refuse(400, "validation_failed", "threshold, window or cool-down out of range");
  // A missing list reads as null here and is refused below as not being an array.
  const json::Json& r = rule["recipients"];
  if (!r.is_array() || r.empty() || r.size() > 20) return refuse(400, "validation_failed", "one to 20 recipients");
  for (const auto& e : r)
    if (!e.is_string() || e.get<std::string>().find('@') == std::string::npos) return refuse(400, "validation_failed", "recipients are e-mail addresses");
  if (!rule["paused"].is_boolean()) return refuse(400, "validation_failed", "paused is true or false");
  return rule;
}

// GET lists, POST adds one.
Reply alert_rules(State&, const httplib::Request& req, const Membership& ms, const Principal&) {
  if (req.method == "GET") return json_reply(200, json::Json{{"items", ms.org->alert_rules}});
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // The id is set after the check, and rule_from does not copy one from the body, so a caller
  // cannot choose it.
  auto rule = rule_from(*body, nullptr);
  if (!rule) return refusal_reply(rule.refusal());
  (*rule)["id"] = NodeId().to_string();
  ms.org->alert_rules.push_back(*rule);
  return json_reply(201, *rule);
}

// PATCH changes the members given, DELETE removes.
Reply alert_rule(State&, const httplib::Request& req, const Membership& ms, const Principal&) {
  // Points into the organization's own list, so it must not be used once the list has changed.
  json::Json* rule = find_id(ms.org->alert_rules, std::string(req.matches[2]));
  if (rule == nullptr) return refusal_reply(refuse(404, "not_found", "no such rule"));
  if (req.method == "DELETE") {
    auto& list = ms.org->alert_rules;
    // Compares addresses, so exactly the element found above is removed.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json::Json& x) { return &x == rule; }), list.end());
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Works on a copy that replaces the stored rule only after passing the checks, so a refused
  // PATCH leaves the rule as it was.
  auto changed = rule_from(*body, rule);
  if (!changed) return refusal_reply(changed.refusal());
  *rule = *changed;
  return json_reply(200, *rule);
}

Reply audit_events(State&, const httplib::Request&, const Membership&, const Principal&) {
  return json_reply(200, json::Json{{"actions", json::Json(std::vector<std::string>(std::begin(kActions), std::end(kActions)))}});
}

}  // namespace

void add_audit_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  using V = Verb;
  server.Get(org + "/audit", in_org(state, true, audit));
  server.Get(org + "/audit/events", in_org(state, true, audit_events));
  server.Get(org + "/audit/export", in_org(state, true, audit_export));
  // alert_rules treats whatever is not a GET as an addition, and alert_rule whatever is not a
  // DELETE as a change, so a verb added to these lists needs its own branch there.
  serve_verbs(server, org + "/audit/alert-rules", in_org(state, true, alert_rules), {V::Get, V::Post});
  serve_verbs(server, org + R"(/audit/alert-rules/([^/]+))", in_org(state, true, alert_rule), {V::Patch, V::Delete});
}

}  // namespace drive::fake
