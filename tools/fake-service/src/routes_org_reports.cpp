// An organization's reports over the last "days" (1 to 365, default 30):
// "usage" (bytes per member) and "activity" (audit entries per action), as
// JSON or exported as CSV.
#include <map>

#include "drive/core/time.h"
#include "org_admin_routes.h"
#include "routes.h"

namespace drive::fake {

namespace {

// A missing "days" means 30, but an empty one ("days=") is refused.
Outcome<int> report_days(const httplib::Request& req) {
  std::string text = req.has_param("days") ? req.get_param_value("days") : "30";
  // Digits only and at most three of them, so signs and spaces are refused and std::stoi below
  // cannot throw: the largest value it sees is 999. "0" and "366" pass here and fail the range
  // check; "007" counts as 7.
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

// Counts the audit entries from the last days times 24 hours up to now, not calendar days. The map
// gives the rows in order of action name, and an action without entries has no row.
json::Json activity_report(const Membership& ms, int days, std::int64_t now) {
  std::map<std::string, int> counts;
  for (const auto& e : ms.org->audit) {
    auto at = time::parse_rfc3339(e.value("at", ""));
    // Widened before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit int holds. An
    // entry exactly at the cutoff counts; one whose time does not parse is left out.
    if (at && *at >= now - static_cast<std::int64_t>(days) * 86'400'000) ++counts[e.value("action", "")];
  }
  json::Json rows = json::Json::array();
  for (const auto& [action, count] : counts) rows.push_back(json::Json{{"action", action}, {"count", count}});
  return json::Json{{"days", days}, {"rows", std::move(rows)}};
}

// Numbers are written as their JSON text. Text with a comma, quote or line break is put in quotes
// with inner quotes doubled: a"b,c becomes "a""b,c".
std::string csv_cell(const json::Json& v) {
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

// The header row comes from the column names as given, without quoting, so they must not hold
// commas or quotes. A row lacking a column gets an empty cell, which keeps the cells aligned with
// the header.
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

namespace {

Reply report(State& state, const httplib::Request& req, const Membership& ms, bool exporting) {
  // The days are checked before the kind, so a bad "days" on an unknown report answers 400, not
  // 404.
  auto days = report_days(req);
  if (!days) return refusal_reply(days.refusal());
  std::string kind(req.matches[2]);
  if (kind != "usage" && kind != "activity") return refusal_reply(refuse(404, "not_found", "no such report"));
  json::Json body = kind == "usage" ? usage_report(state, ms, *days) : activity_report(ms, *days, state.now());
  if (!exporting) return json_reply(200, body);
  // The column names must match the keys the report functions write, or the cells come out empty.
  // The member's "userId" is in the JSON only.
  return text_reply(csv(body["rows"], kind == "usage" ? std::vector<std::string>{"email", "usedBytes"} : std::vector<std::string>{"action", "count"}),
                    "text/csv");
}

Reply report_json(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  return report(state, req, ms, false);
}

Reply report_export(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  return report(state, req, ms, true);
}

}  // namespace

void add_report_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  server.Get(org + R"(/reports/(\w+))", in_org(state, true, report_json));
  // \w takes no slash, so the plain report route above does not catch ".../usage/export".
  server.Get(org + R"(/reports/(\w+)/export)", in_org(state, true, report_export));
}

}  // namespace drive::fake
