// The organization's admin calls beyond members and invitations: groups,
// team drives, retained drives, trash policy, content search, the upload
// folder, leaving, the member page, reports, the audit log with its alert
// rules, file types and takedowns.
//
// Choices of this service: only owners and admins see these parts (403
// "forbidden"); the trash policy and the legal hold are the owners' (403
// "owner_required"). The audit log answers pages of 50 ("nextCursor" is the
// offset of the next page), newest first, filtered by "from", "to" (RFC
// 3339), "actor" (e-mail), "group" (group id), "action", "outcome" and "ip";
// "eventId" answers that one event. GET .../audit/events names the actions
// the log knows. Exports answer text: CSV with a header line, or one JSON
// object a line. Alert rules: kind "failed_sign_ins", "mass_download",
// "sharing_spike" or "admin_change"; threshold 1 to 1000; window 5 to 1440
// minutes; cool-down 0 to 1440 minutes; one to 20 recipients (400
// "validation_failed"). Removing a member keeps their personal drive as a
// retained drive; "convert" makes it a team drive the caller owns, "restore"
// brings the member back. Leaving is refused to the last owner (409
// "last_owner"); leaving one's only organization opens a free personal one.
// Set up through POST /__control/org-admin.
#include <algorithm>

#include "drive/core/time.h"
#include "list_routes.h"
#include "org_util.h"
#include "node_ops.h"
#include "page_edges.h"
#include "routes.h"
#include "sharing.h"
#include "tokens.h"

namespace drive::fake {

namespace {

constexpr std::size_t kAuditPage = 50;
const char* const kActions[] = {"sign_in", "sign_in_failed", "file_download", "file_share", "member_role_changed",
                                "member_removed", "settings_changed"};
const char* const kRuleKinds[] = {"failed_sign_ins", "mass_download", "sharing_spike", "admin_change"};

Refusal forbidden() { return refuse(403, "forbidden", "only owners and admins"); }

using OrgFn = std::function<Reply(const httplib::Request&, const Membership&, const Principal&)>;

json::Json* find_id(json::Json& list, const std::string& id) {
  for (auto& item : list)
    if (item.value("id", "") == id) return &item;
  return nullptr;
}

void record(State& state, const Membership& ms, const Principal& who, const std::string& action, const std::string& target) {
  const Account* a = state.accounts.account(who.account);
  ms.org->audit.insert(ms.org->audit.begin(), json::Json{{"id", NodeId().to_string()},
                                                         {"at", time::rfc3339(state.now())},
                                                         {"action", action},
                                                         {"outcome", "success"},
                                                         {"actor", a ? a->email : ""},
                                                         {"actorId", who.account.to_string()},
                                                         {"ip", "127.0.0.1"},
                                                         {"target", target}});
}

// --- groups -----------------------------------------------------------------
// Groups live with the sharing records, which the share dialog reads too.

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

Outcome<std::string> group_name(State& state, const httplib::Request& req, const Membership& ms) {
  auto body = json_body(req);
  if (!body) return body.refusal();
  std::string name = trimmed(body_text(*body, "name"));
  if (characters(name) < 1 || characters(name) > 100) return refuse(400, "validation_failed", "a name has 1 to 100 characters");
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

Reply group(State& state, const httplib::Request& req, const Membership& ms) {
  Group* g = group_of(state, req, ms);
  if (g == nullptr) return refusal_reply(refuse(404, "not_found", "no such group"));
  if (req.method == "DELETE") {
    std::erase_if(state.sharing.groups, [&](const Group& x) { return &x == g; });
    return empty_reply(204);
  }
  auto name = group_name(state, req, ms);
  if (!name) return refusal_reply(name.refusal());
  g->name = *name;
  return json_reply(200, group_json(*g));
}

Reply group_members(State& state, const httplib::Request& req, const Membership& ms) {
  Group* g = group_of(state, req, ms);
  if (g == nullptr) return refusal_reply(refuse(404, "not_found", "no such group"));
  if (req.method == "GET") {
    json::Json items = json::Json::array();
    for (const AccountId& id : g->members) {
      const Account* a = state.accounts.account(id);
      items.push_back(json::Json{{"userId", id.to_string()}, {"email", a ? a->email : ""}, {"displayName", a ? a->name : ""}});
    }
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }
  if (req.method == "DELETE") {
    auto id = AccountId::from_str(std::string(req.matches[3]));
    if (!id || g->members.erase(*id) == 0) return refusal_reply(refuse(404, "not_found", "not in the group"));
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto account = AccountId::from_str(body_text(*body, "userId"));
  if (!account || member_of(*ms.org, *account) == nullptr) return refusal_reply(refuse(404, "not_found", "no such member"));
  if (!g->members.insert(*account).second) return refusal_reply(refuse(409, "already_member", "already in the group"));
  return empty_reply(204);
}

// --- team drives --------------------------------------------------------------

Drive* team_drive_of(State& state, const httplib::Request& req, const Membership& ms) {
  auto ns = NamespaceId::from_str(std::string(req.matches[2]));
  Drive* d = ns ? state.drives.find(*ns) : nullptr;
  return d != nullptr && d->organization == ms.id && d->kind == "team" ? d : nullptr;
}

json::Json drive_json(const Drive& d) {
  return json::Json{{"namespaceId", d.id.to_string()}, {"id", d.id.to_string()}, {"name", d.name}, {"memberCount", d.roles.size()}};
}

// A team drive's name: the body's "name" trimmed, 1 to 255 characters.
Outcome<std::string> team_drive_name(const json::Json& body) {
  std::string name = trimmed(body_text(body, "name"));
  if (characters(name) < 1 || characters(name) > 255) return refuse(400, "validation_failed", "a name has 1 to 255 characters");
  return name;
}

// Owners and admins create; the creator owns the new drive.
Reply create_team_drive(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto name = team_drive_name(*body);
  if (!name) return refusal_reply(name.refusal());
  for (const Drive* d : state.drives.in_organization(ms.id))
    if (d->kind == "team" && d->name == *name) return refusal_reply(refuse(409, "name_taken", "a team drive has this name"));
  Drive& d = state.drives.add_drive(ms.id, "team", *name, state.now());
  d.roles[who.account] = "owner";
  record(state, ms, who, "settings_changed", "team drive " + *name);
  return json_reply(201, team_drive_record(who.account, d));
}

Reply team_drive(State& state, const httplib::Request& req, const Membership& ms) {
  Drive* d = team_drive_of(state, req, ms);
  if (d == nullptr) return refusal_reply(refuse(404, "not_found", "no such team drive"));
  if (req.method == "GET") return json_reply(200, drive_json(*d));
  if (req.method == "DELETE") {
    // A deleted team drive keeps its records here but nobody reaches it.
    d->roles.clear();
    d->kind = "deleted";
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto name = team_drive_name(*body);
  if (!name) return refusal_reply(name.refusal());
  d->name = *name;
  return json_reply(200, drive_json(*d));
}

bool drive_role(const std::string& role) {
  return role == "owner" || role == "manager" || role == "editor" || role == "commenter" || role == "viewer";
}

Reply team_drive_members(State& state, const httplib::Request& req, const Membership& ms) {
  Drive* d = team_drive_of(state, req, ms);
  if (d == nullptr) return refusal_reply(refuse(404, "not_found", "no such team drive"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string role = body_text(*body, "role");
  if (!drive_role(role)) return refusal_reply(refuse(400, "validation_failed", "role is owner, manager, editor, commenter or viewer"));
  auto account = AccountId::from_str(req.method == "POST" ? body_text(*body, "userId") : std::string(req.matches[3]));
  if (!account || member_of(*ms.org, *account) == nullptr) return refusal_reply(refuse(404, "not_found", "no such member"));
  if (req.method == "PATCH" && !d->roles.contains(*account)) return refusal_reply(refuse(404, "not_found", "not in the drive"));
  d->roles[*account] = role;
  return empty_reply(204);
}

Reply remove_team_drive_member(State& state, const httplib::Request& req, const Membership& ms) {
  Drive* d = team_drive_of(state, req, ms);
  auto account = AccountId::from_str(std::string(req.matches[3]));
  if (d == nullptr || !account || d->roles.erase(*account) == 0) return refusal_reply(refuse(404, "not_found", "not in the drive"));
  return empty_reply(204);
}

// --- retained drives ------------------------------------------------------------

Reply retained_action(State& state, const httplib::Request& req, const Membership& ms, const Principal& who, const std::string& action) {
  std::string ns(req.matches[2]);
  auto& list = ms.org->retained;
  auto at = std::find_if(list.begin(), list.end(), [&](const json::Json& r) { return r.value("namespaceId", "") == ns; });
  if (at == list.end()) return refusal_reply(refuse(404, "not_found", "no such retained drive"));
  auto id = NamespaceId::from_str(ns);
  Drive* d = id ? state.drives.find(*id) : nullptr;
  auto owner = AccountId::from_str(at->value("userId", ""));
  if (action == "convert" && d != nullptr) {
    d->kind = "team";
    d->name = at->value("displayName", "") + " (retained)";
    d->roles.clear();
    d->roles[who.account] = "owner";
  } else if (action == "restore") {
    if (ms.org->members.size() >= static_cast<std::size_t>(OrgModel::kSeatLimit))
      return refusal_reply(refuse(409, "seat_limit_reached", "no seat left"));
    if (owner) {
      ms.org->members.push_back(MemberRecord{*owner, "member", false, std::nullopt});
      if (d != nullptr) d->roles[*owner] = "owner";
    }
  } else if (d != nullptr) {
    d->roles.clear();
    d->kind = "deleted";
  }
  list.erase(at);
  return empty_reply(204);
}

// --- member page ------------------------------------------------------------------

Outcome<MemberRecord*> member_in_path(const httplib::Request& req, const Membership& ms) {
  auto id = AccountId::from_str(std::string(req.matches[2]));
  MemberRecord* m = id ? member_of(*ms.org, *id) : nullptr;
  if (m == nullptr) return refuse(404, "not_found", "no such member");
  return m;
}

std::int64_t used_bytes(State& state, const Membership& ms, const AccountId& account) {
  std::int64_t total = 0;
  for (const Drive* d : state.drives.in_organization(ms.id)) {
    if (d->kind != "personal") continue;
    auto role = d->roles.find(account);
    if (role == d->roles.end() || role->second != "owner") continue;
    for (const auto& [id, rev] : d->revisions) {
      const Node* n = d->tree.find(rev.node);
      if (n != nullptr && n->live() && n->revision == id) total += rev.size;
    }
  }
  return total;
}

Reply member_usage(State& state, const httplib::Request& req, const Membership& ms) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  std::int64_t trash = 0;
  for (const auto& item : ms.org->member_trash[(*m)->account]) trash += item.value("size", std::int64_t{0});
  return json_reply(200, json::Json{{"usedBytes", used_bytes(state, ms, (*m)->account) + trash},
                                    {"trashBytes", trash},
                                    {"quotaBytes", (*m)->quota_bytes ? json::Json(*(*m)->quota_bytes) : json::Json(nullptr)}});
}

Reply member_devices(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  json::Json items = json::Json::array();
  for (const Device* d : state.accounts.devices_of((*m)->account))
    if (!d->revoked) items.push_back(device_json(state, *d, who));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply member_wipe(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  auto id = DeviceId::from_str(std::string(req.matches[3]));
  Device* d = id ? state.accounts.device(*id) : nullptr;
  if (d == nullptr || d->account != (*m)->account || d->revoked) return refusal_reply(refuse(404, "not_found", "no such device"));
  if (d->id == who.device) return refusal_reply(refuse(409, "current_device", "a device cannot wipe itself"));
  if (d->wipe != WipeState::None) return refusal_reply(refuse(409, "wipe_ordered", "a wipe was already ordered"));
  d->wipe = WipeState::Ordered;
  state.page.devices[d->id].wipe_requested_ms = state.now();
  record(state, ms, who, "settings_changed", "wipe " + d->name);
  return empty_reply(204);
}

Reply member_trash(const httplib::Request& req, const Membership& ms) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  json::Json& list = ms.org->member_trash[(*m)->account];
  if (!list.is_array()) list = json::Json::array();
  if (req.method == "GET") return json_reply(200, json::Json{{"items", list}});
  if (req.matches.size() > 3 && req.matches[3].matched) {
    std::string node(req.matches[3]);
    auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json::Json& x) { return x.value("id", "") == node; }), list.end());
    if (list.size() == before) return refusal_reply(refuse(404, "not_found", "not in the trash"));
    return empty_reply(204);
  }
  list = json::Json::array();
  return empty_reply(204);
}

// --- reports ----------------------------------------------------------------------

Outcome<int> report_days(const httplib::Request& req) {
  std::string text = req.has_param("days") ? req.get_param_value("days") : "30";
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return refuse(400, "validation_failed", "days is 1 to 365");
  int days = std::stoi(text);
  if (days < 1 || days > 365) return refuse(400, "validation_failed", "days is 1 to 365");
  return days;
}

json::Json usage_report(State& state, const Membership& ms, int days) {
  json::Json rows = json::Json::array();
  for (const MemberRecord& m : ms.org->members) {
    const Account* a = state.accounts.account(m.account);
    rows.push_back(json::Json{{"userId", m.account.to_string()}, {"email", a ? a->email : ""}, {"usedBytes", used_bytes(state, ms, m.account)}});
  }
  return json::Json{{"days", days}, {"rows", std::move(rows)}};
}

json::Json activity_report(const Membership& ms, int days, std::int64_t now) {
  std::map<std::string, int> counts;
  for (const auto& e : ms.org->audit) {
    auto at = time::parse_rfc3339(e.value("at", ""));
    if (at && *at >= now - static_cast<std::int64_t>(days) * 86'400'000) ++counts[e.value("action", "")];
  }
  json::Json rows = json::Json::array();
  for (const auto& [action, count] : counts) rows.push_back(json::Json{{"action", action}, {"count", count}});
  return json::Json{{"days", days}, {"rows", std::move(rows)}};
}

std::string csv_cell(const json::Json& v) {
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Rows of objects as CSV with the given columns.
std::string csv(const json::Json& rows, const std::vector<std::string>& columns) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + columns[i];
  out += "\r\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + csv_cell(row.value(columns[i], json::Json("")));
    out += "\r\n";
  }
  return out;
}

Reply text_reply(std::string body, const char* type) {
  Reply r;
  r.status = 200;
  r.body = std::move(body);
  r.content_type = type;
  return r;
}

Reply report(State& state, const httplib::Request& req, const Membership& ms, bool exporting) {
  auto days = report_days(req);
  if (!days) return refusal_reply(days.refusal());
  std::string kind(req.matches[2]);
  if (kind != "usage" && kind != "activity") return refusal_reply(refuse(404, "not_found", "no such report"));
  json::Json body = kind == "usage" ? usage_report(state, ms, *days) : activity_report(ms, *days, state.now());
  if (!exporting) return json_reply(200, body);
  return text_reply(csv(body["rows"], kind == "usage" ? std::vector<std::string>{"email", "usedBytes"} : std::vector<std::string>{"action", "count"}),
                    "text/csv");
}

// --- audit ------------------------------------------------------------------------

bool matches_filters(const json::Json& e, const httplib::Request& req, const State& state) {
  auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
  auto at = time::parse_rfc3339(e.value("at", ""));
  if (auto from = time::parse_rfc3339(param("from")); from && at && *at < *from) return false;
  if (auto to = time::parse_rfc3339(param("to")); to && at && *at > *to) return false;
  for (const char* key : {"action", "outcome", "ip"})
    if (!param(key).empty() && e.value(key, "") != param(key)) return false;
  if (!param("actor").empty() && e.value("actor", "") != param("actor")) return false;
  if (!param("group").empty()) {
    auto actor = AccountId::from_str(e.value("actorId", ""));
    bool in = false;
    for (const Group& g : state.sharing.groups) in = in || (g.id == param("group") && actor && g.members.contains(*actor));
    if (!in) return false;
  }
  return true;
}

Reply audit(const State& state, const httplib::Request& req, const Membership& ms) {
  if (req.has_param("eventId")) {
    for (const auto& e : ms.org->audit)
      if (e.value("id", "") == req.get_param_value("eventId")) return json_reply(200, json::Json{{"items", json::Json::array({e})}, {"nextCursor", nullptr}});
    return refusal_reply(refuse(404, "not_found", "no such event"));
  }
  std::size_t offset = 0;
  if (req.has_param("cursor")) {
    std::string c = req.get_param_value("cursor");
    if (c.empty() || c.size() > 9 || c.find_first_not_of("0123456789") != std::string::npos) return refusal_reply(refuse(400, "validation_failed", "bad cursor"));
    offset = std::stoul(c);
  }
  json::Json items = json::Json::array();
  std::size_t seen = 0;
  bool more = false;
  for (const auto& e : ms.org->audit) {
    if (!matches_filters(e, req, state)) continue;
    if (seen++ < offset) continue;
    if (items.size() == kAuditPage) {
      more = true;
      break;
    }
    items.push_back(e);
  }
  return json_reply(200, json::Json{{"items", std::move(items)}, {"nextCursor", more ? json::Json(std::to_string(offset + kAuditPage)) : json::Json(nullptr)}});
}

Reply audit_export(const State& state, const httplib::Request& req, const Membership& ms) {
  std::string format = req.has_param("format") ? req.get_param_value("format") : "";
  if (format != "csv" && format != "jsonl") return refusal_reply(refuse(400, "validation_failed", "format is csv or jsonl"));
  json::Json rows = json::Json::array();
  for (const auto& e : ms.org->audit)
    if (matches_filters(e, req, state)) rows.push_back(e);
  if (format == "csv") return text_reply(csv(rows, {"at", "actor", "action", "outcome", "ip", "target"}), "text/csv");
  std::string out;
  for (const auto& e : rows) out += e.dump() + "\n";
  return text_reply(std::move(out), "application/x-ndjson");
}

Outcome<json::Json> rule_from(const json::Json& body, const json::Json* old) {
  json::Json rule = old ? *old : json::Json{{"paused", false}};
  for (const char* key : {"kind", "threshold", "windowMinutes", "cooldownMinutes", "recipients", "paused"})
    if (body.contains(key)) rule[key] = body[key];
  auto kind = rule.value("kind", "");
  if (std::find(std::begin(kRuleKinds), std::end(kRuleKinds), kind) == std::end(kRuleKinds)) return refuse(400, "validation_failed", "unknown kind");
  auto in = [&](const char* key, std::int64_t lo, std::int64_t hi) {
    return rule.contains(key) && rule[key].is_number_integer() && rule[key].get<std::int64_t>() >= lo && rule[key].get<std::int64_t>() <= hi;
  };
  if (!in("threshold", 1, 1000) || !in("windowMinutes", 5, 1440) || !in("cooldownMinutes", 0, 1440))
    return refuse(400, "validation_failed", "threshold, window or cool-down out of range");
  const json::Json& r = rule["recipients"];
  if (!r.is_array() || r.empty() || r.size() > 20) return refuse(400, "validation_failed", "one to 20 recipients");
  for (const auto& e : r)
    if (!e.is_string() || e.get<std::string>().find('@') == std::string::npos) return refuse(400, "validation_failed", "recipients are e-mail addresses");
  if (!rule["paused"].is_boolean()) return refuse(400, "validation_failed", "paused is true or false");
  return rule;
}

Reply alert_rules(const httplib::Request& req, const Membership& ms) {
  if (req.method == "GET") return json_reply(200, json::Json{{"items", ms.org->alert_rules}});
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto rule = rule_from(*body, nullptr);
  if (!rule) return refusal_reply(rule.refusal());
  (*rule)["id"] = NodeId().to_string();
  ms.org->alert_rules.push_back(*rule);
  return json_reply(201, *rule);
}

Reply alert_rule(const httplib::Request& req, const Membership& ms) {
  json::Json* rule = find_id(ms.org->alert_rules, std::string(req.matches[2]));
  if (rule == nullptr) return refusal_reply(refuse(404, "not_found", "no such rule"));
  if (req.method == "DELETE") {
    auto& list = ms.org->alert_rules;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json::Json& x) { return &x == rule; }), list.end());
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto changed = rule_from(*body, rule);
  if (!changed) return refusal_reply(changed.refusal());
  *rule = *changed;
  return json_reply(200, *rule);
}

// --- file types -------------------------------------------------------------------

Outcome<json::Json> policy_from(const json::Json& body) {
  std::string mode = body_text(body, "mode");
  if (mode != "all" && mode != "allow" && mode != "block") return refuse(400, "validation_failed", "mode is all, allow or block");
  json::Json out{{"mode", mode}, {"families", json::Json::array()}, {"extensions", json::Json::array()}};
  for (const char* key : {"families", "extensions"}) {
    if (!body.contains(key)) continue;
    if (!body[key].is_array() || body[key].size() > 50) return refuse(400, "validation_failed", "at most 50 entries");
    for (const auto& v : body[key])
      if (!v.is_string() || v.get<std::string>().empty()) return refuse(400, "validation_failed", "entries are names");
    out[key] = body[key];
  }
  return out;
}

Reply file_policy(const httplib::Request& req, const Membership& ms, const Principal& who, State& state) {
  if (req.method == "GET") return json_reply(200, ms.org->file_policy);
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto policy = policy_from(*body);
  if (!policy) return refusal_reply(policy.refusal());
  (*policy)["drives"] = ms.org->file_policy["drives"];
  ms.org->file_policy = *policy;
  record(state, ms, who, "settings_changed", "file policy");
  return json_reply(200, ms.org->file_policy);
}

Reply drive_policy(State& state, const httplib::Request& req, const Membership& ms) {
  std::string ns(req.matches[2]);
  auto id = NamespaceId::from_str(ns);
  const Drive* d = id ? state.drives.find(*id) : nullptr;
  if (d == nullptr || d->organization != ms.id) return refusal_reply(refuse(404, "not_found", "no such drive"));
  if (req.method == "DELETE") {
    ms.org->file_policy["drives"].erase(ns);
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto policy = policy_from(*body);
  if (!policy) return refusal_reply(policy.refusal());
  ms.org->file_policy["drives"][ns] = *policy;
  return json_reply(200, ms.org->file_policy);
}

std::string extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool breaks(const json::Json& policy, const std::string& ext) {
  std::string mode = policy.value("mode", "all");
  bool listed = std::find(policy["extensions"].begin(), policy["extensions"].end(), json::Json(ext)) != policy["extensions"].end();
  return (mode == "allow" && !listed) || (mode == "block" && listed);
}

// Files of the organization's drives that the policy refuses, judged by
// extension (families are the upload check's business).
Reply policy_report(State& state, const Membership& ms) {
  json::Json items = json::Json::array();
  for (const Drive* d : state.drives.in_organization(ms.id)) {
    std::string ns = d->id.to_string();
    const json::Json& drives = ms.org->file_policy["drives"];
    const json::Json& policy = drives.contains(ns) ? drives[ns] : ms.org->file_policy;
    for (const auto& [rid, rev] : d->revisions) {
      const Node* n = d->tree.find(rev.node);
      if (n == nullptr || !n->live() || n->revision != rid) continue;
      if (breaks(policy, extension_of(n->name))) items.push_back(json::Json{{"name", n->name}, {"driveName", d->name}, {"namespaceId", ns}});
    }
  }
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

// --- takedowns --------------------------------------------------------------------

Reply appeal(const httplib::Request& req, const Membership& ms) {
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

// --- upload folder ----------------------------------------------------------------
// The choice is a folder of that name at the top of one of the organization's
// drives: the one there, or a new one.

Reply set_upload_folder(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  if (req.method == "DELETE") {
    ms.org->upload_folder = nullptr;
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto ns = NamespaceId::from_str(body_text(*body, "namespaceId"));
  Drive* d = ns ? state.drives.find(*ns) : nullptr;
  if (d == nullptr || d->organization != ms.id || d->kind == "deleted") return refusal_reply(refuse(404, "not_found", "no such drive"));
  std::string name = trimmed(body_text(*body, "name"));
  if (characters(name) < 1 || characters(name) > 255) return refusal_reply(refuse(400, "validation_failed", "a folder name has 1 to 255 characters"));
  const Node* there = d->tree.holder(d->tree.root(), name, std::nullopt, false);
  NodeId folder;
  if (there != nullptr && there->is_folder()) {
    folder = there->id;
  } else {
    bool created = false;
    auto made = create_folder(state, *d, Actor{who.account, who.device}, NodeId(), d->tree.root(), name, &created);
    if (!made) return refusal_reply(made.refusal());
    folder = made->id;
  }
  ms.org->upload_folder = json::Json{{"namespaceId", d->id.to_string()}, {"nodeId", folder.to_string()}, {"driveName", d->name}, {"name", name}};
  record(state, ms, who, "settings_changed", "upload folder");
  return json_reply(200, ms.org->upload_folder);
}

// --- leaving ----------------------------------------------------------------------

Reply leave(State& state, const Membership& ms, const Principal& who) {
  std::size_t owners = static_cast<std::size_t>(std::count_if(ms.org->members.begin(), ms.org->members.end(), [](const MemberRecord& m) { return m.role == "owner"; }));
  if (ms.me->role == "owner" && owners == 1) return refusal_reply(refuse(409, "last_owner", "an organization keeps one owner"));
  bool only = state.drives.organizations_of(who.account).size() == 1;
  for (Drive* d : state.drives.in_organization(ms.id)) d->roles.erase(who.account);
  auto& list = ms.org->members;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const MemberRecord& m) { return m.account == who.account; }), list.end());
  ms.org->left.insert(who.account);
  json::Json answer = json::Json::object();
  if (only) {
    const Account* a = state.accounts.account(who.account);
    OrganizationId personal = state.drives.add_organization((a ? a->name : std::string("Personal")) + "'s files", false);
    state.drives.add_drive(personal, "personal", "My Drive", state.now()).roles[who.account] = "owner";
    answer["organizationId"] = personal.to_string();
  }
  return json_reply(200, answer);
}

Reply security(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  if (ms.me->role != "owner") return refusal_reply(refuse(403, "owner_required", "owners only"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  bool require = body->value("requireMfa", false);
  if (require && state.page.mfa_methods[who.account].empty())
    return refusal_reply(refuse(409, "mfa_required_first", "set up two-step verification first"));
  ms.org->require_mfa = require;
  record(state, ms, who, "settings_changed", "two-step requirement");
  return empty_reply(204);
}

}  // namespace

void retain_drive(State& state, const Membership& ms, const AccountId& account) {
  const Account* a = state.accounts.account(account);
  for (Drive* d : state.drives.in_organization(ms.id)) {
    auto role = d->roles.find(account);
    if (d->kind != "personal" || role == d->roles.end() || role->second != "owner") continue;
    d->roles.erase(account);
    ms.org->retained.push_back(json::Json{{"namespaceId", d->id.to_string()},
                                          {"userId", account.to_string()},
                                          {"email", a ? a->email : ""},
                                          {"displayName", a ? a->name : ""},
                                          {"removedAt", time::rfc3339(state.now())},
                                          {"purgeAt", time::rfc3339(state.now() + ms.org->trash_settings.value("retentionDays", 30) * 86'400'000LL)}});
  }
}

void add_org_admin_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  // `role`: "manage" for owners and admins, "member" for anyone in it.
  auto in_org = [&state](bool manage, OrgFn fn) {
    return serve_authorized(state, [&state, manage, fn](const httplib::Request& req, const Principal& who) {
      auto ms = membership(state, req, who);
      if (!ms) return refusal_reply(ms.refusal());
      if (manage && !manages(*ms->me)) return refusal_reply(forbidden());
      return fn(req, *ms, who);
    });
  };
  auto both = [&server](const std::string& path, const httplib::Server::Handler& h, std::initializer_list<Verb> verbs) {
    for (Verb v : verbs) {
      if (v == Verb::Get) server.Get(path, h);
      if (v == Verb::Post) server.Post(path, h);
      if (v == Verb::Put) server.Put(path, h);
      if (v == Verb::Patch) server.Patch(path, h);
      if (v == Verb::Delete) server.Delete(path, h);
    }
  };
  const std::string org = R"(/v1/organizations/([^/]+))";
  using V = Verb;

  // GET .../groups is the sharing routes' list, which members read too.
  server.Post(org + "/groups", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return create_group(state, r, ms, who); }));
  both(org + R"(/groups/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return group(state, r, ms); }), {V::Patch, V::Delete});
  both(org + R"(/groups/([^/]+)/members)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return group_members(state, r, ms); }), {V::Get, V::Post});
  both(org + R"(/groups/([^/]+)/members/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return group_members(state, r, ms); }), {V::Delete});

  server.Post(org + "/team-drives", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return create_team_drive(state, r, ms, who); }));
  both(org + R"(/team-drives/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return team_drive(state, r, ms); }), {V::Get, V::Patch, V::Delete});
  server.Post(org + R"(/team-drives/([^/]+)/members)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return team_drive_members(state, r, ms); }));
  server.Patch(org + R"(/team-drives/([^/]+)/members/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return team_drive_members(state, r, ms); }));
  server.Delete(org + R"(/team-drives/([^/]+)/members/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return remove_team_drive_member(state, r, ms); }));

  server.Get(org + "/retained-drives", in_org(true, [](const httplib::Request&, const Membership& ms, const Principal&) { return json_reply(200, json::Json{{"items", ms.org->retained}}); }));
  for (const char* action : {"convert", "restore"})
    server.Post(org + R"(/retained-drives/([^/]+)/)" + action, in_org(true, [&state, action](const httplib::Request& r, const Membership& ms, const Principal& who) { return retained_action(state, r, ms, who, action); }));
  server.Delete(org + R"(/retained-drives/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return retained_action(state, r, ms, who, "delete"); }));

  both(org + "/trash-settings", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) {
    if (r.method == "GET") return json_reply(200, ms.org->trash_settings);
    if (ms.me->role != "owner") return refusal_reply(refuse(403, "owner_required", "owners only"));
    auto body = json_body(r);
    if (!body) return refusal_reply(body.refusal());
    auto days = body->find("retentionDays");
    if (days == body->end() || !days->is_number_integer() || days->get<int>() < 1 || days->get<int>() > 3650 || !body->value("legalHold", json::Json(false)).is_boolean())
      return refusal_reply(refuse(400, "validation_failed", "retention is 1 to 3650 days"));
    ms.org->trash_settings = json::Json{{"retentionDays", *days}, {"legalHold", body->value("legalHold", false)}};
    return json_reply(200, ms.org->trash_settings);
  }), {V::Get, V::Put});

  both(org + "/search-index", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) {
    if (r.method == "PATCH") {
      auto body = json_body(r);
      if (!body) return refusal_reply(body.refusal());
      if (!body->contains("enabled") || !(*body)["enabled"].is_boolean()) return refusal_reply(refuse(400, "validation_failed", "enabled is true or false"));
      ms.org->search_index["enabled"] = (*body)["enabled"];
    }
    return json_reply(200, ms.org->search_index);
  }), {V::Get, V::Patch});
  server.Post(org + "/search-index/reindex", in_org(true, [&state](const httplib::Request&, const Membership& ms, const Principal&) {
    if (!ms.org->search_index.value("enabled", false)) return refusal_reply(refuse(409, "search_disabled", "content search is off"));
    ms.org->search_index["state"] = "reindexing";
    ms.org->search_index["reindexedAt"] = time::rfc3339(state.now());
    return json_reply(202, ms.org->search_index);
  }));

  // GET belongs to the upload screens' route; these set and clear the choice.
  both(org + "/upload-folder", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) {
    return set_upload_folder(state, r, ms, who);
  }), {V::Put, V::Delete});

  server.Post(org + "/leave", in_org(false, [&state](const httplib::Request&, const Membership& ms, const Principal& who) { return leave(state, ms, who); }));
  server.Put(org + "/security", in_org(false, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return security(state, r, ms, who); }));

  server.Get(org + R"(/members/([^/]+)/usage)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return member_usage(state, r, ms); }));
  server.Get(org + R"(/members/([^/]+)/devices)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return member_devices(state, r, ms, who); }));
  server.Post(org + R"(/members/([^/]+)/devices/([^/]+)/wipe)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return member_wipe(state, r, ms, who); }));
  both(org + R"(/members/([^/]+)/trash)", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) { return member_trash(r, ms); }), {V::Get, V::Delete});
  server.Delete(org + R"(/members/([^/]+)/trash/([^/]+))", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) { return member_trash(r, ms); }));

  server.Get(org + R"(/reports/(\w+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return report(state, r, ms, false); }));
  server.Get(org + R"(/reports/(\w+)/export)", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return report(state, r, ms, true); }));

  server.Get(org + "/audit", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return audit(state, r, ms); }));
  server.Get(org + "/audit/events", in_org(true, [](const httplib::Request&, const Membership&, const Principal&) {
    return json_reply(200, json::Json{{"actions", json::Json(std::vector<std::string>(std::begin(kActions), std::end(kActions)))}});
  }));
  server.Get(org + "/audit/export", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return audit_export(state, r, ms); }));
  both(org + "/audit/alert-rules", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) { return alert_rules(r, ms); }), {V::Get, V::Post});
  both(org + R"(/audit/alert-rules/([^/]+))", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) { return alert_rule(r, ms); }), {V::Patch, V::Delete});

  both(org + "/file-policy", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal& who) { return file_policy(r, ms, who, state); }), {V::Get, V::Put});
  both(org + R"(/file-policy/drives/([^/]+))", in_org(true, [&state](const httplib::Request& r, const Membership& ms, const Principal&) { return drive_policy(state, r, ms); }), {V::Put, V::Delete});
  server.Post(org + "/file-policy/report", in_org(true, [&state](const httplib::Request&, const Membership& ms, const Principal&) { return policy_report(state, ms); }));

  server.Get(org + "/takedowns", in_org(true, [](const httplib::Request&, const Membership& ms, const Principal&) { return json_reply(200, json::Json{{"items", ms.org->takedowns}}); }));
  server.Post(org + R"(/takedowns/([^/]+)/appeal)", in_org(true, [](const httplib::Request& r, const Membership& ms, const Principal&) { return appeal(r, ms); }));
}

// POST /__control/org-admin {organizationId, audit: [{action, outcome, actor,
// ip, at?}] or auditCount, takedowns: [{reason, state, target}], memberTrash:
// {userId: [{name, size}]}, cameraBackups: [{deviceId, state, done, waiting,
// failed, reason?, lastBackupAt?}] (replacing those kept)}: answers the ids
// made.
void add_org_admin_controls(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Post("/__control/org-admin", [&state](const httplib::Request& req, httplib::Response& res) {
    auto read = json_body(req);
    const json::Json body = read ? *read : json::Json::object();
    std::lock_guard lock(state.mutex);
    auto org = OrganizationId::from_str(body_text(body, "organizationId"));
    if (!org || !state.org.orgs.contains(*org)) {
      res.status = 400;
      res.set_content(R"({"code":"bad_request","detail":"unknown organizationId"})", "application/json");
      return;
    }
    OrgRecord& rec = state.org.orgs[*org];
    json::Json made{{"audit", json::Json::array()}, {"takedowns", json::Json::array()}, {"trash", json::Json::array()}};
    json::Json events = body.value("audit", json::Json::array());
    for (int i = 0; i < body.value("auditCount", 0); ++i)
      events.push_back(json::Json{{"action", i % 2 ? "file_download" : "sign_in"}, {"actor", "user" + std::to_string(i) + "@example.test"}});
    std::int64_t at = state.now();
    for (auto& e : events) {
      json::Json ev{{"id", NodeId().to_string()}, {"at", e.value("at", time::rfc3339(at -= 1000))}, {"action", e.value("action", "sign_in")},
                    {"outcome", e.value("outcome", "success")}, {"actor", e.value("actor", "")}, {"ip", e.value("ip", "127.0.0.1")},
                    {"target", e.value("target", "")}, {"actorId", e.value("actorId", "")}};
      made["audit"].push_back(ev["id"]);
      rec.audit.push_back(std::move(ev));
    }
    for (const auto& t : body.value("takedowns", json::Json::array())) {
      json::Json c{{"id", NodeId().to_string()}, {"state", t.value("state", "actioned")}, {"reason", t.value("reason", "copyright")},
                   {"target", t.value("target", "")}, {"openedAt", time::rfc3339(state.now())}, {"appeal", nullptr}};
      made["takedowns"].push_back(c["id"]);
      rec.takedowns.push_back(std::move(c));
    }
    if (body.contains("cameraBackups") && body["cameraBackups"].is_array()) rec.camera_backups = body["cameraBackups"];
    const json::Json trash = body.value("memberTrash", json::Json::object());
    for (const auto& [user, items] : trash.items()) {
      auto account = AccountId::from_str(user);
      if (!account) continue;
      json::Json& list = rec.member_trash[*account];
      if (!list.is_array()) list = json::Json::array();
      for (const auto& item : items) {
        json::Json entry{{"id", NodeId().to_string()}, {"name", item.value("name", "file")}, {"size", item.value("size", 0)}, {"deletedAt", time::rfc3339(state.now())}};
        made["trash"].push_back(entry["id"]);
        list.push_back(std::move(entry));
      }
    }
    res.set_content(made.dump(), "application/json");
  });
}

}  // namespace drive::fake
