// The organization's admin calls beyond members and invitations, registered
// in this order: groups, team drives, retained drives, the organization's
// settings (trash policy, content search, upload folder, leaving, security),
// the member page, reports, the audit log with its alert rules, file types
// and takedowns; each group in a file of its own (org_admin_routes.h).
//
// Choices of this service: only owners and admins see these parts (403
// "forbidden"), but any member may leave and the security call answers
// owners only. Set up through POST /__control/org-admin.
#include <mutex>

#include "drive/core/time.h"
#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

httplib::Server::Handler in_org(State& state, bool manage, AdminFn fn) {
  return serve_authorized(state, [&state, manage, fn = std::move(fn)](const httplib::Request& req, const Principal& who) {
    auto ms = membership(state, req, who);
    if (!ms) return refusal_reply(ms.refusal());
    if (manage && !manages(*ms->me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins"));
    return fn(state, req, *ms, who);
  });
}

void serve_verbs(httplib::Server& server, const std::string& path, const httplib::Server::Handler& h,
                 std::initializer_list<Verb> verbs) {
  for (Verb v : verbs) {
    if (v == Verb::Get) server.Get(path, h);
    if (v == Verb::Post) server.Post(path, h);
    if (v == Verb::Put) server.Put(path, h);
    if (v == Verb::Patch) server.Patch(path, h);
    if (v == Verb::Delete) server.Delete(path, h);
  }
}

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

void add_org_admin_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  add_group_routes(server, state);
  add_team_drive_routes(server, state);
  add_retained_drive_routes(server, state);
  add_org_settings_routes(server, state);
  add_member_page_routes(server, state);
  add_report_routes(server, state);
  add_audit_routes(server, state);
  add_file_policy_routes(server, state);
  add_takedown_routes(server, state);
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
