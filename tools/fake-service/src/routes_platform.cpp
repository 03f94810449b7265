// The staff console's calls under /v1/platform (the organization search and
// view-as-member start live with the account routes): one organization's
// plan, grant, overrides and history; grants and overrides with end times;
// suspensions; usage; feature rollouts; abuse reports.
//
// Choices of this service: every organization's base plan is "team" with an
// active subscription; a grant names a plan of kPlans, an end time in the
// future and a reason; an override key is 1 to 64 of [a-z0-9_.] holding any
// JSON value, with an end time in the future. A grant or override past its
// end is dropped when read; each organization's clock for this can be moved
// on alone through POST /__control/platform-clock. Suspending needs a reason
// and an organization not suspended (409 "organization_already_suspended";
// lifting one that is not, 409 "organization_not_suspended"). A rollout's percentage is a whole
// number 0 to 100; an archived rollout changes no more (409
// "rollout_archived"); pausing a paused one or resuming an active one is 409
// "rollout_state". An abuse report's action is "dismiss", "disable_link",
// "remove_content" or "suspend_organization"; a report with an outcome takes
// no more (409 "report_closed"). Every change adds a line to the
// organization's history.
#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

#include "authorized.h"
#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "platform.h"
#include "state.h"

namespace drive::fake {

namespace {

// The plan names put_grant accepts, compared exactly.
constexpr std::array<std::string_view, 4> kPlans{"free", "personal", "team", "business"};

// What target() found for one request. It is passed by value, but `platform` points at the record
// kept in the state, so a handler's writes through it last beyond the request.
struct OrgTarget {
  OrganizationId id;
  const Organization* org;
  PlatformOrg* platform;
};

// Adds one line at the end of the organization's history, so the history reads oldest first. The
// time is the service's own clock without the organization's offset, and an account that can't be
// found leaves `by` empty.
void note(State& state, PlatformOrg& p, const Principal& who, std::string action, json::Json detail = json::Json::object()) {
  const Account* staff = state.accounts.account(who.account);
  p.history.push_back(json::Json{{"at", time::rfc3339(state.now())}, {"action", std::move(action)},
                                 {"by", staff ? staff->name : ""}, {"detail", std::move(detail)}});
}

// The path's organization, with ended grants and overrides dropped.
Outcome<OrgTarget> target(State& state, const std::string& raw) {
  // The organization is looked up before `orgs[*id]` runs, because `[]` creates a record: an
  // unknown id must answer 404 and leave nothing behind. For a known organization the record
  // appears on first use.
  auto id = OrganizationId::from_str(raw);
  const Organization* o = id ? state.drives.organization(*id) : nullptr;
  if (o == nullptr) return refuse(404, "not_found", "no such organization");
  PlatformOrg& p = state.platform.orgs[*id];
  // Ends are measured on the organization's own clock, the service's time plus its offset. With
  // the service at 400 and an offset of 600, now is 1000: a grant ending at 1000 is dropped, one
  // ending at 1001 stays.
  const std::int64_t now = state.now() + p.clock_offset_ms;
  if (p.grant && p.grant->ends_ms <= now) p.grant.reset();
  std::erase_if(p.overrides, [now](const auto& kv) { return kv.second.ends_ms <= now; });
  return OrgTarget{*id, o, &p};
}

// Reads `endsAt` and holds it to the same clock and the same edge as target(): an end equal to now
// is refused here just as it would be dropped there. With the clock moved on one hour, an end 30
// minutes from the service's time is already past and answers 400.
Outcome<std::int64_t> future_end(State& state, const PlatformOrg& p, const json::Json& body) {
  auto ms = time::parse_rfc3339(body_text(body, "endsAt"));
  if (!ms) return refuse(400, "validation_failed", "endsAt is a time");
  if (*ms <= state.now() + p.clock_offset_ms) return refuse(400, "validation_failed", "endsAt is in the future");
  return *ms;
}

// Counts one organization's members and drives and adds up the stored bytes at the time of the
// call; nothing is cached. An organization without a member record counts 0 members but still gets
// its drives and bytes.
json::Json usage_json(State& state, const OrganizationId& id) {
  auto rec = state.org.orgs.find(id);
  std::int64_t bytes = 0;
  auto drives = state.drives.in_organization(id);
  for (const Drive* d : drives) bytes += stored_bytes(*d);
  return json::Json{{"organizationId", id.to_string()},
                    {"members", rec == state.org.orgs.end() ? 0 : rec->second.members.size()},
                    {"drives", drives.size()},
                    {"storageBytes", bytes}};
}

// The full view that the organization's read and change routes answer with. It doesn't look at end
// times itself, so `t` must come fresh from target(), or ended grants and overrides would still
// show.
json::Json organization_json(State& state, const OrgTarget& t) {
  const PlatformOrg& p = *t.platform;
  json::Json overrides = json::Json::array();
  for (const auto& [key, o] : p.overrides) overrides.push_back(json::Json{{"key", key}, {"value", o.value}, {"endsAt", time::rfc3339(o.ends_ms)}});
  json::Json grant = p.grant ? json::Json{{"planId", p.grant->plan_or_key}, {"endsAt", time::rfc3339(p.grant->ends_ms)}, {"reason", p.grant->reason}}
                             : json::Json(nullptr);
  // A grant changes only `effectivePlanId`; `planId` stays "team". The renewal time is worked out
  // anew for each answer as 30 days ahead, 2,592,000,000 ms, which is more than a 32-bit int can
  // hold, hence the `LL` on the first factor. `suspendReason` is null unless the organization is
  // suspended.
  return json::Json{{"id", t.id.to_string()},
                    {"name", t.org->name},
                    {"planId", "team"},
                    {"effectivePlanId", p.grant ? p.grant->plan_or_key : "team"},
                    {"subscription", {{"status", "active"}, {"renewsAt", time::rfc3339(state.now() + 30LL * 24 * 3600 * 1000)}}},
                    {"grant", std::move(grant)},
                    {"overrides", std::move(overrides)},
                    {"suspended", p.suspended},
                    {"suspendReason", p.suspended ? json::Json(p.suspend_reason) : json::Json(nullptr)},
                    {"usage", usage_json(state, t.id)},
                    {"history", p.history}};
}

// Plan, end time and reason are all checked before anything is stored, so a refused request leaves
// the earlier grant in place. An accepted one replaces it whole, as an organization holds one
// grant at most.
Reply put_grant(State& state, const httplib::Request& req, const Principal& who, OrgTarget t) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string plan = body_text(*body, "planId");
  if (std::find(kPlans.begin(), kPlans.end(), plan) == kPlans.end()) return refusal_reply(refuse(400, "validation_failed", "unknown plan"));
  auto ends = future_end(state, *t.platform, *body);
  if (!ends) return refusal_reply(ends.refusal());
  std::string reason = trimmed(body_text(*body, "reason"));
  if (reason.empty()) return refusal_reply(refuse(400, "reason_required", "a grant needs a reason"));
  // A grant uses the plan slot and the reason of TimedValue; its value is null, since only
  // overrides carry one.
  t.platform->grant = TimedValue{plan, nullptr, *ends, reason};
  note(state, *t.platform, who, "grant", json::Json{{"planId", plan}, {"endsAt", time::rfc3339(*ends)}});
  return json_reply(200, organization_json(state, t));
}

Reply put_override(State& state, const httplib::Request& req, const Principal& who, OrgTarget t) {
  // Built once, on the first call, and kept for later ones. regex_match needs the whole key to
  // fit, so 64 characters pass and 65 are refused, as is a key with a capital letter.
  static const std::regex kKey("[a-z0-9_.]{1,64}");
  std::string key = req.matches[2];
  if (!std::regex_match(key, kKey)) return refusal_reply(refuse(400, "validation_failed", "malformed override key"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Only the presence of `value` is tested, so an explicit null is a valid override value.
  if (!body->contains("value")) return refusal_reply(refuse(400, "validation_failed", "an override has a value"));
  auto ends = future_end(state, *t.platform, *body);
  if (!ends) return refusal_reply(ends.refusal());
  // Putting a key that is already there replaces both its value and its end time.
  t.platform->overrides[key] = TimedValue{key, (*body)["value"], *ends, ""};
  note(state, *t.platform, who, "override", json::Json{{"key", key}, {"value", (*body)["value"]}});
  return json_reply(200, organization_json(state, t));
}

// Serves both directions, with `on` as the state wanted. One comparison covers both conflicts:
// asking for the state the organization is already in is a 409, and this is settled before the
// body is read.
Reply suspend(State& state, const httplib::Request& req, const Principal& who, OrgTarget t, bool on) {
  if (t.platform->suspended == on)
    return refusal_reply(refuse(409, on ? "organization_already_suspended" : "organization_not_suspended", "nothing changes"));
  // Stays empty when a suspension is lifted, so the assignment below clears the old reason.
  // Lifting one reads no body.
  std::string reason;
  if (on) {
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    reason = trimmed(body_text(*body, "reason"));
    if (reason.empty()) return refusal_reply(refuse(400, "reason_required", "a suspension needs a reason"));
  }
  t.platform->suspended = on;
  t.platform->suspend_reason = reason;
  note(state, *t.platform, who, on ? "suspend" : "unsuspend", on ? json::Json{{"reason", reason}} : json::Json::object());
  return json_reply(200, organization_json(state, t));
}

json::Json rollout_json(const Rollout& r) {
  json::Json orgs = json::Json::array();
  for (const auto& o : r.organizations) orgs.push_back(o.to_string());
  return json::Json{{"id", r.id}, {"key", r.key}, {"name", r.name}, {"percent", r.percent}, {"state", r.state}, {"organizations", std::move(orgs)}};
}

// The integer test comes before the range test, so `get` is reached only for a JSON integer. 0 and
// 100 pass; 101, -1, "50" and 50.0 are refused, the last because JSON reads it as a floating-point
// number.
Outcome<int> percent_of(const json::Json& body) {
  auto it = body.find("percent");
  if (it == body.end() || !it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 100)
    return refuse(400, "validation_failed", "percent is a whole number 0 to 100");
  return it->get<int>();
}

Reply create_rollout(State& state, const httplib::Request& req) {
  static const std::regex kKey("[a-z0-9_.]{1,64}");
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string key = body_text(*body, "key");
  if (!std::regex_match(key, kKey)) return refusal_reply(refuse(400, "validation_failed", "malformed rollout key"));
  // An archived rollout doesn't hold its key, so the key can be used again; a paused one still
  // does. This keeps at most one unarchived rollout for each key made here, as no step leads out
  // of "archived".
  for (const Rollout& r : state.platform.rollouts)
    if (r.key == key && r.state != "archived") return refusal_reply(refuse(409, "rollout_exists", "a rollout of this key runs"));
  // A missing percent means 0, but one that is present must pass percent_of, so an explicit null
  // is refused.
  auto percent = body->contains("percent") ? percent_of(*body) : Outcome<int>(0);
  if (!percent) return refusal_reply(percent.refusal());
  std::string name = trimmed(body_text(*body, "name"));
  // A new rollout starts active with no organizations, and takes its key as its name when the name
  // is missing or blank.
  state.platform.rollouts.push_back(Rollout{NodeId().to_string(), key, name.empty() ? key : name, *percent, "active", {}});
  return json_reply(201, rollout_json(state.platform.rollouts.back()));
}

// Runs `fn` on the path's rollout unless it is archived.
Reply with_rollout(State& state, const httplib::Request& req, const std::function<Reply(Rollout&)>& fn, bool allow_archived = false) {
  // `fn` gets the stored rollout by reference, so its changes last. It runs before this function
  // returns, which is why callers may capture their locals by reference. The archived check comes
  // before `fn`, so a bad body sent to an archived rollout answers 409 and not 400.
  auto& all = state.platform.rollouts;
  auto r = std::find_if(all.begin(), all.end(), [&](const Rollout& x) { return x.id == req.matches[1]; });
  if (r == all.end()) return refusal_reply(refuse(404, "not_found", "no such rollout"));
  if (r->state == "archived" && !allow_archived) return refusal_reply(refuse(409, "rollout_archived", "the rollout is archived"));
  return fn(*r);
}

// Moves a rollout to `to` if it is in `from`; an empty `from` takes any state that with_rollout
// lets through. Pausing needs "active", so a paused rollout answers 409 "rollout_state", while
// archiving twice stops earlier with "rollout_archived".
Reply rollout_step(State& state, const httplib::Request& req, std::string_view from, std::string to) {
  return with_rollout(state, req, [&](Rollout& r) {
    if (!from.empty() && r.state != from) return refusal_reply(refuse(409, "rollout_state", "the rollout is " + r.state));
    r.state = std::move(to);
    return json_reply(200, rollout_json(r));
  });
}

// Puts an organization into the rollout or takes it out. Both need an organization that exists,
// but taking out one that isn't in the rollout is no error: the answer is 200 with the list
// unchanged.
Reply rollout_organization(State& state, const httplib::Request& req, bool include) {
  return with_rollout(state, req, [&](Rollout& r) {
    auto id = OrganizationId::from_str(std::string(req.matches[2]));
    if (!id || state.drives.organization(*id) == nullptr) return refusal_reply(refuse(404, "not_found", "no such organization"));
    if (include) r.organizations.insert(*id);
    else r.organizations.erase(*id);
    return json_reply(200, rollout_json(r));
  });
}

// A report need not name an organization; `organizationId` is then null and not left out.
json::Json report_json(const AbuseReport& r) {
  return json::Json{{"id", r.id}, {"organizationId", r.organization ? json::Json(r.organization->to_string()) : json::Json(nullptr)},
                    {"kind", r.kind}, {"target", r.target}, {"reason", r.reason}, {"state", r.state},
                    {"createdAt", time::rfc3339(r.created_ms)}, {"actions", r.actions}};
}

// Gives a pointer to the stored report, so act_on_report changes the report itself, or null when
// no id matches.
AbuseReport* find_report(State& state, const std::string& id) {
  auto& all = state.platform.reports;
  auto r = std::find_if(all.begin(), all.end(), [&](const AbuseReport& x) { return x.id == id; });
  return r == all.end() ? nullptr : &*r;
}

Reply act_on_report(State& state, const httplib::Request& req, const Principal& who) {
  AbuseReport* r = find_report(state, req.matches[1]);
  if (r == nullptr) return refusal_reply(refuse(404, "not_found", "no such report"));
  // An outcome is final: both end states, "dismissed" and "actioned", fail this test, so a second
  // action is a 409 whatever its body holds.
  if (r->state != "open") return refusal_reply(refuse(409, "report_closed", "the report has an outcome"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string action = body_text(*body, "action");
  static constexpr std::array<std::string_view, 4> kActions{"dismiss", "disable_link", "remove_content", "suspend_organization"};
  if (std::find(kActions.begin(), kActions.end(), action) == kActions.end()) return refusal_reply(refuse(400, "validation_failed", "unknown action"));
  // This step can still refuse, so it runs before the report is touched: when the report names no
  // organization, or one that isn't found, the report stays open and can take another action.
  if (action == "suspend_organization") {
    if (!r->organization) return refusal_reply(refuse(409, "report_without_organization", "the report names no organization"));
    auto t = target(state, r->organization->to_string());
    if (!t) return refusal_reply(t.refusal());
    // An organization that is already suspended keeps its first reason and gets no second history
    // line, but the action still goes through and closes the report. This differs from suspend(),
    // which answers 409.
    if (!t->platform->suspended) {
      t->platform->suspended = true;
      t->platform->suspend_reason = "abuse report " + r->id;
      note(state, *t->platform, who, "suspend", json::Json{{"reason", t->platform->suspend_reason}});
    }
  }
  std::string note_text = trimmed(body_text(*body, "note"));
  r->actions.push_back(json::Json{{"action", action}, {"note", note_text}, {"at", time::rfc3339(state.now())}});
  r->state = action == "dismiss" ? "dismissed" : "actioned";
  return json_reply(200, report_json(*r));
}

}  // namespace

// Builds two wrappers and registers the routes with them: `staff` for calls about the whole
// platform, `on_org` for calls about one organization.
void add_platform_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  using StaffFn = std::function<Reply(State&, const httplib::Request&, const Principal&)>;
  // The staff check runs on each request before the handler, so a handler needs no check of its
  // own. `fn` is captured by value because the server calls it after this function has returned;
  // `state` is captured by reference and must outlive the server.
  auto staff = [&state](StaffFn fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) {
      auto ok = staff_only(state, who);
      return ok ? fn(state, req, who) : refusal_reply(ok.refusal());
    });
  };
  using OrgFn = std::function<Reply(State&, const httplib::Request&, const Principal&, OrgTarget)>;
  // Adds target() after the staff check, so a caller who isn't staff gets that refusal whether or
  // not the organization exists. As target() runs for reads too, even a GET drops what has ended.
  // `staff` is copied in, and `fn` again by value.
  auto on_org = [staff](OrgFn fn) {
    return staff([fn](State& st, const httplib::Request& req, const Principal& who) {
      auto t = target(st, req.matches[1]);
      return t ? fn(st, req, who, *t) : refusal_reply(t.refusal());
    });
  };
  // The group stops at a slash, so it takes one path segment. It is `matches[1]` in each route
  // built on this; an override key that follows is `matches[2]`.
  const std::string org = R"(/v1/platform/organizations/([^/]+))";
  server.Get(org, on_org([](State& st, const httplib::Request&, const Principal&, OrgTarget t) { return json_reply(200, organization_json(st, t)); }));
  server.Put(org + "/grant", on_org(put_grant));
  // target() has already dropped a grant past its end, so ending one that ran out by itself
  // answers 409 "no_grant" and adds no history line.
  server.Post(org + "/grant/end", on_org([](State& st, const httplib::Request&, const Principal& who, OrgTarget t) {
    if (!t.platform->grant) return refusal_reply(refuse(409, "no_grant", "the organization has no grant"));
    t.platform->grant.reset();
    note(st, *t.platform, who, "grant_end");
    return json_reply(200, organization_json(st, t));
  }));
  server.Put(org + R"(/overrides/([^/]+))", on_org(put_override));
  // The key's form isn't checked here: a malformed one can't have been stored by put_override, so
  // it ends as the same 404 as an unknown or already ended one.
  server.Post(org + R"(/overrides/([^/]+)/end)", on_org([](State& st, const httplib::Request& req, const Principal& who, OrgTarget t) {
    if (t.platform->overrides.erase(std::string(req.matches[2])) == 0) return refusal_reply(refuse(404, "not_found", "no such override"));
    note(st, *t.platform, who, "override_end", json::Json{{"key", std::string(req.matches[2])}});
    return json_reply(200, organization_json(st, t));
  }));
  server.Post(org + "/suspend", on_org([](State& st, const httplib::Request& req, const Principal& who, OrgTarget t) { return suspend(st, req, who, t, true); }));
  server.Post(org + "/unsuspend", on_org([](State& st, const httplib::Request& req, const Principal& who, OrgTarget t) { return suspend(st, req, who, t, false); }));
  server.Get(org + "/usage", on_org([](State& st, const httplib::Request&, const Principal&, OrgTarget t) { return json_reply(200, usage_json(st, t.id)); }));
  // Totals over the organizations that have a member record. Drives and bytes are taken back out
  // of usage_json, so they are counted by the same rules as in the usage of one organization.
  server.Get("/v1/platform/usage", staff([](State& st, const httplib::Request&, const Principal&) {
    std::size_t members = 0, drives = 0;
    std::int64_t bytes = 0;
    for (const auto& [id, rec] : st.org.orgs) {
      json::Json one = usage_json(st, id);
      members += rec.members.size();
      drives += one["drives"].get<std::size_t>();
      bytes += one["storageBytes"].get<std::int64_t>();
    }
    return json_reply(200, json::Json{{"organizations", st.org.orgs.size()}, {"members", members}, {"drives", drives}, {"storageBytes", bytes}});
  }));

  const std::string rollout = R"(/v1/platform/rollouts/([^/]+))";
  // Archived rollouts are listed too, in the order they were made.
  server.Get("/v1/platform/rollouts", staff([](State& st, const httplib::Request&, const Principal&) {
    json::Json items = json::Json::array();
    for (const Rollout& r : st.platform.rollouts) items.push_back(rollout_json(r));
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }));
  server.Post("/v1/platform/rollouts", staff([](State& st, const httplib::Request& req, const Principal&) { return create_rollout(st, req); }));
  // The `true` lets an archived rollout be read; the changing routes leave it out and so refuse
  // one.
  server.Get(rollout, staff([](State& st, const httplib::Request& req, const Principal&) {
    return with_rollout(st, req, [](Rollout& r) { return json_reply(200, rollout_json(r)); }, true);
  }));
  // Sets the percentage in any state but archived, so a paused rollout can be changed before it
  // resumes.
  server.Put(rollout + "/percent", staff([](State& st, const httplib::Request& req, const Principal&) {
    return with_rollout(st, req, [&req](Rollout& r) {
      auto body = json_body(req);
      if (!body) return refusal_reply(body.refusal());
      auto p = percent_of(*body);
      if (!p) return refusal_reply(p.refusal());
      r.percent = *p;
      return json_reply(200, rollout_json(r));
    });
  }));
  server.Post(rollout + "/pause", staff([](State& st, const httplib::Request& req, const Principal&) { return rollout_step(st, req, "active", "paused"); }));
  server.Post(rollout + "/resume", staff([](State& st, const httplib::Request& req, const Principal&) { return rollout_step(st, req, "paused", "active"); }));
  // The empty `from` lets both active and paused rollouts be archived.
  server.Post(rollout + "/archive", staff([](State& st, const httplib::Request& req, const Principal&) { return rollout_step(st, req, "", "archived"); }));
  server.Put(rollout + R"(/organizations/([^/]+))", staff([](State& st, const httplib::Request& req, const Principal&) { return rollout_organization(st, req, true); }));
  server.Post(rollout + R"(/organizations/([^/]+)/remove)", staff([](State& st, const httplib::Request& req, const Principal&) { return rollout_organization(st, req, false); }));

  // Walks the list backwards, as new reports are added at the end, so the newest comes first. A
  // missing or empty `state` lists them all; a state that no report has gives an empty list, not
  // an error.
  server.Get("/v1/platform/abuse/reports", staff([](State& st, const httplib::Request& req, const Principal&) {
    std::string only = req.has_param("state") ? req.get_param_value("state") : "";
    json::Json items = json::Json::array();
    for (auto r = st.platform.reports.rbegin(); r != st.platform.reports.rend(); ++r)
      if (only.empty() || r->state == only) items.push_back(report_json(*r));
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }));
  server.Get(R"(/v1/platform/abuse/reports/([^/]+))", staff([](State& st, const httplib::Request& req, const Principal&) {
    AbuseReport* r = find_report(st, req.matches[1]);
    return r ? json_reply(200, report_json(*r)) : refusal_reply(refuse(404, "not_found", "no such report"));
  }));
  server.Post(R"(/v1/platform/abuse/reports/([^/]+)/actions)", staff(act_on_report));
}

// POST /__control/platform-clock {organizationId, advanceMs}: moves that
// organization's grant and override clock on (see PlatformOrg).
void add_platform_controls(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Post("/__control/platform-clock", [&state](const httplib::Request& req, httplib::Response& res) {
    auto read = json_body(req);
    // A refused body becomes an empty object, so it fails the check below for want of `advanceMs`
    // and gets the same 400 as a missing field.
    const json::Json body = read ? *read : json::Json::object();
    auto org = OrganizationId::from_str(body_text(body, "organizationId"));
    auto advance = body.find("advanceMs");
    // The control handlers are registered without the `staff` wrapper and take the state's mutex
    // themselves, before they touch anything shared.
    std::lock_guard lock(state.mutex);
    // The order matters: `advance` is compared with the end before it is read, and its type is
    // tested before its value. 0 is allowed and simply reports the current offset.
    if (!org || state.drives.organization(*org) == nullptr || advance == body.end() || !advance->is_number_integer() || advance->get<std::int64_t>() < 0) {
      res.status = 400;
      res.set_content(R"({"code":"bad_request","detail":"organizationId and advanceMs of 0 or more"})", "application/json");
      return;
    }
    PlatformOrg& p = state.platform.orgs[*org];
    // Advances add up: 1000 and then 500 give an offset of 1500. Negative ones are refused above,
    // so the clock can't be set back. Nothing is dropped here; ended grants and overrides go the
    // next time target() reads the organization.
    p.clock_offset_ms += advance->get<std::int64_t>();
    res.set_content(json::Json{{"clockOffsetMs", p.clock_offset_ms}}.dump(), "application/json");
  });
  server.Post("/__control/abuse-reports", [&state](const httplib::Request& req, httplib::Response& res) {
    auto read = json_body(req);
    if (!read) {
      res.status = 400;
      return;
    }
    const json::Json& body = *read;
    std::lock_guard lock(state.mutex);
    AbuseReport r;
    r.id = NodeId().to_string();
    // A missing or malformed id leaves the report without an organization instead of refusing it.
    // A well-formed id isn't looked up here, so an unknown one shows up only when
    // "suspend_organization" is tried and target() answers 404.
    if (auto org = OrganizationId::from_str(body_text(body, "organizationId"))) r.organization = *org;
    r.kind = body.value("kind", "link");
    r.target = body_text(body, "target");
    r.reason = body_text(body, "reason");
    r.created_ms = state.now();
    // Added at the end, which the newest-first listing relies on.
    state.platform.reports.push_back(r);
    res.set_content(json::Json{{"id", r.id}}.dump(), "application/json");
  });
}

}  // namespace drive::fake
