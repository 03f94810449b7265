// The service status: GET /v1/public/status for anyone, GET
// /v1/platform/status and the two POSTs that open an entry and add an update
// for staff.
//
// The answer: "components" [{id, state}], open "incidents" and "maintenances"
// (each {id, kind, impact, components, status, titleEn, titleAr, startsAt,
// endsAt, closedAt, updates: [{status, messageEn, messageAr, at}] newest
// first}) and "history". Entries set whole through /__control/public-status
// come first, as given.
//
// Choices of this service: an entry is an "incident" or "maintenance" with
// impact "minor" or "major", one or more of the seven components, and a
// title and a message in both "en" and "ar" of 1 to 2,000 characters each
// (400 "validation_failed"). Incidents open as "investigating", maintenance as
// "scheduled" and needs "startsAt" before "endsAt". An update's status must
// belong to the entry's kind; "resolved" and "completed" close it, and a
// closed entry takes no more updates (409 "status_entry_closed"). A
// component's state is the worst over open entries naming it: an open major
// incident is "outage", a minor one "degraded", maintenance "in_progress"
// (or inside its window) "maintenance". History holds the entries closed in
// the last 14 days, newest first.
#include <algorithm>
#include <array>
#include <string_view>

#include "authorized.h"
#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "platform.h"
#include "state.h"

namespace drive::fake {

namespace {

constexpr std::array<std::string_view, 7> kComponents{"web", "transfers", "sync", "links", "email", "search", "previews"};
constexpr std::array<std::string_view, 4> kIncidentSteps{"investigating", "identified", "monitoring", "resolved"};
constexpr std::array<std::string_view, 3> kMaintenanceSteps{"scheduled", "in_progress", "completed"};
constexpr std::size_t kMaxMessage = 2000;
constexpr std::int64_t kHistoryMs = 14LL * 24 * 3600 * 1000;

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// body[key] as {"en", "ar"}, each 1 to 2,000 characters, or the refusal.
Outcome<json::Json> texts_of(const json::Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_object()) return refuse(400, "validation_failed", std::string(key) + " in English and Arabic");
  json::Json out = json::Json::object();
  for (const char* lang : {"en", "ar"}) {
    std::string text = trimmed(body_text(*it, lang));
    if (text.empty() || code_points(text) > kMaxMessage)
      return refuse(400, "validation_failed", std::string(key) + " " + lang + " is 1 to 2000 characters");
    out[lang] = text;
  }
  return out;
}

std::string current_step(const StatusEntry& e) { return e.updates.back().status; }

bool in_maintenance(const StatusEntry& e, std::int64_t now) {
  if (current_step(e) == "in_progress") return true;
  return e.starts_ms && e.ends_ms && *e.starts_ms <= now && now < *e.ends_ms;
}

json::Json entry_json(const StatusEntry& e) {
  json::Json updates = json::Json::array();
  for (auto u = e.updates.rbegin(); u != e.updates.rend(); ++u)
    updates.push_back(json::Json{{"status", u->status}, {"messageEn", u->message["en"]}, {"messageAr", u->message["ar"]}, {"at", time::rfc3339(u->at_ms)}});
  auto at = [](const std::optional<std::int64_t>& ms) { return ms ? json::Json(time::rfc3339(*ms)) : json::Json(nullptr); };
  return json::Json{{"id", e.id},
                    {"kind", e.kind},
                    {"impact", e.impact},
                    {"components", e.components},
                    {"status", current_step(e)},
                    {"titleEn", e.title["en"]},
                    {"titleAr", e.title["ar"]},
                    {"createdAt", time::rfc3339(e.created_ms)},
                    {"startsAt", at(e.starts_ms)},
                    {"endsAt", at(e.ends_ms)},
                    {"closedAt", at(e.closed_ms)},
                    {"updates", std::move(updates)}};
}

int severity(std::string_view state) {
  if (state == "outage") return 3;
  if (state == "degraded") return 2;
  if (state == "maintenance") return 1;
  return 0;
}

json::Json status_json(const State& state) {
  const std::int64_t now = state.now();
  std::map<std::string_view, std::string> states;
  for (auto c : kComponents) states[c] = "operational";
  auto given = [&state](const char* key) {
    auto it = state.page.public_status.find(key);
    return it != state.page.public_status.end() && it->is_array() ? *it : json::Json::array();
  };
  json::Json incidents = given("incidents"), maintenance = given("maintenances"), history = json::Json::array();
  for (const StatusEntry& e : state.platform.status) {
    if (e.closed_ms) {
      if (now - *e.closed_ms <= kHistoryMs) history.push_back(entry_json(e));
      continue;
    }
    std::string effect;
    if (e.kind == "incident") {
      incidents.push_back(entry_json(e));
      effect = e.impact == "major" ? "outage" : "degraded";
    } else {
      maintenance.push_back(entry_json(e));
      if (in_maintenance(e, now)) effect = "maintenance";
    }
    for (const std::string& c : e.components)
      if (!effect.empty() && severity(effect) > severity(states[c])) states[c] = effect;
  }
  std::reverse(history.begin(), history.end());
  json::Json components = json::Json::array();
  for (auto c : kComponents) components.push_back(json::Json{{"id", std::string(c)}, {"state", states[c]}});
  return json::Json{{"components", std::move(components)},
                    {"incidents", std::move(incidents)},
                    {"maintenances", std::move(maintenance)},
                    {"history", std::move(history)},
                    {"updatedAt", time::rfc3339(now)}};
}

Outcome<std::optional<std::int64_t>> optional_time(const json::Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::optional<std::int64_t>{};
  auto ms = it->is_string() ? time::parse_rfc3339(it->get<std::string>()) : std::nullopt;
  if (!ms) return refuse(400, "validation_failed", std::string(key) + " is not a time");
  return std::optional<std::int64_t>{*ms};
}

Reply open_entry(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  StatusEntry e;
  e.kind = body_text(*body, "kind");
  e.impact = body_text(*body, "impact");
  if (e.kind != "incident" && e.kind != "maintenance") return refusal_reply(refuse(400, "validation_failed", "kind is incident or maintenance"));
  if (e.impact != "minor" && e.impact != "major") return refusal_reply(refuse(400, "validation_failed", "impact is minor or major"));
  auto comps = body->find("components");
  if (comps == body->end() || !comps->is_array() || comps->empty())
    return refusal_reply(refuse(400, "validation_failed", "at least one component"));
  for (const auto& c : *comps) {
    if (!c.is_string() || !one_of(kComponents, c.get<std::string>())) return refusal_reply(refuse(400, "validation_failed", "unknown component"));
    if (std::find(e.components.begin(), e.components.end(), c.get<std::string>()) == e.components.end()) e.components.push_back(c.get<std::string>());
  }
  auto title = texts_of(*body, "title");
  if (!title) return refusal_reply(title.refusal());
  auto message = texts_of(*body, "message");
  if (!message) return refusal_reply(message.refusal());
  e.title = *title;
  auto starts = optional_time(*body, "startsAt");
  auto ends = optional_time(*body, "endsAt");
  if (!starts) return refusal_reply(starts.refusal());
  if (!ends) return refusal_reply(ends.refusal());
  if (e.kind == "maintenance") {
    if (!*starts || !*ends || **ends <= **starts) return refusal_reply(refuse(400, "validation_failed", "maintenance starts before it ends"));
    e.starts_ms = *starts;
    e.ends_ms = *ends;
  }
  e.id = NodeId().to_string();
  e.created_ms = state.now();
  e.updates.push_back(StatusUpdate{e.kind == "incident" ? "investigating" : "scheduled", *message, e.created_ms});
  state.platform.status.push_back(std::move(e));
  return json_reply(201, entry_json(state.platform.status.back()));
}

Reply add_update(State& state, const httplib::Request& req) {
  auto& entries = state.platform.status;
  auto e = std::find_if(entries.begin(), entries.end(), [&](const StatusEntry& s) { return s.id == req.matches[1]; });
  if (e == entries.end()) return refusal_reply(refuse(404, "not_found", "no such status entry"));
  if (e->closed_ms) return refusal_reply(refuse(409, "status_entry_closed", "the entry is closed"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string step = body_text(*body, "status");
  bool fits = e->kind == "incident" ? one_of(kIncidentSteps, step) : one_of(kMaintenanceSteps, step);
  if (!fits) return refusal_reply(refuse(400, "validation_failed", "the status does not fit the entry"));
  auto message = texts_of(*body, "message");
  if (!message) return refusal_reply(message.refusal());
  e->updates.push_back(StatusUpdate{step, *message, state.now()});
  if (step == "resolved" || step == "completed") e->closed_ms = state.now();
  return json_reply(201, entry_json(*e));
}

}  // namespace

Outcome<Done> staff_only(const State& state, const Principal& who) {
  if (state.org.staff.count(who.account) == 0) return refuse(403, "forbidden", "staff only");
  return Done{};
}

void add_status_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  auto staff = [&state](std::function<Reply(State&, const httplib::Request&)> fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) {
      auto ok = staff_only(state, who);
      return ok ? fn(state, req) : refusal_reply(ok.refusal());
    });
  };
  server.Get("/v1/public/status", [&state](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    res.set_content(status_json(state).dump(), "application/json");
  });
  server.Get("/v1/platform/status", staff([](State& st, const httplib::Request&) { return json_reply(200, status_json(st)); }));
  server.Post("/v1/platform/status/incidents", staff(open_entry));
  server.Post(R"(/v1/platform/status/incidents/([^/]+)/updates)", staff(add_update));
}

}  // namespace drive::fake
