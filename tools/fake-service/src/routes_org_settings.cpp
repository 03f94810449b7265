// An organization's own settings as its admins set them: the trash policy
// and legal hold (the owners': 403 "owner_required"), content search and its
// reindex, the upload folder, the two-step requirement (owners only), and
// leaving. Leaving is refused to the last owner (409 "last_owner"); leaving
// one's only organization opens a free personal one.
#include <algorithm>

#include "drive/core/time.h"
#include "node_ops.h"
#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

// GET reads; PUT sets "retentionDays" (1 to 3650) and "legalHold".
Reply trash_settings(State&, const httplib::Request& r, const Membership& ms, const Principal&) {
  if (r.method == "GET") return json_reply(200, ms.org->trash_settings);
  if (ms.me->role != "owner") return refusal_reply(refuse(403, "owner_required", "owners only"));
  auto body = json_body(r);
  if (!body) return refusal_reply(body.refusal());
  // Read by value: an iterator into the body trips GCC's null-dereference check here.
  const json::Json days = body->value("retentionDays", json::Json());
  if (!days.is_number_integer() || days.get<int>() < 1 || days.get<int>() > 3650 || !body->value("legalHold", json::Json(false)).is_boolean())
    return refusal_reply(refuse(400, "validation_failed", "retention is 1 to 3650 days"));
  ms.org->trash_settings = json::Json{{"retentionDays", days}, {"legalHold", body->value("legalHold", false)}};
  return json_reply(200, ms.org->trash_settings);
}

// GET reads; PATCH turns content search on or off.
Reply search_index(State&, const httplib::Request& r, const Membership& ms, const Principal&) {
  if (r.method == "PATCH") {
    auto body = json_body(r);
    if (!body) return refusal_reply(body.refusal());
    if (!body->contains("enabled") || !(*body)["enabled"].is_boolean()) return refusal_reply(refuse(400, "validation_failed", "enabled is true or false"));
    ms.org->search_index["enabled"] = (*body)["enabled"];
  }
  return json_reply(200, ms.org->search_index);
}

Reply reindex(State& state, const httplib::Request&, const Membership& ms, const Principal&) {
  if (!ms.org->search_index.value("enabled", false)) return refusal_reply(refuse(409, "search_disabled", "content search is off"));
  ms.org->search_index["state"] = "reindexing";
  ms.org->search_index["reindexedAt"] = time::rfc3339(state.now());
  return json_reply(202, ms.org->search_index);
}
// The upload folder: PUT chooses a folder of that name at the top of one of
// the organization's drives (the one there, or a new one), DELETE clears it.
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

Reply leave(State& state, const httplib::Request&, const Membership& ms, const Principal& who) {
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

void add_org_settings_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  using V = Verb;
  serve_verbs(server, org + "/trash-settings", in_org(state, true, trash_settings), {V::Get, V::Put});
  serve_verbs(server, org + "/search-index", in_org(state, true, search_index), {V::Get, V::Patch});
  server.Post(org + "/search-index/reindex", in_org(state, true, reindex));
  // GET belongs to the upload screens' route; these set and clear the choice.
  serve_verbs(server, org + "/upload-folder", in_org(state, true, set_upload_folder), {V::Put, V::Delete});
  server.Post(org + "/leave", in_org(state, false, leave));
  server.Put(org + "/security", in_org(state, false, security));
}

}  // namespace drive::fake
