// The drives of removed members: removing a member keeps their personal
// drive as a retained drive; "convert" makes it a team drive the caller
// owns, "restore" brings the member back, DELETE ends it.
#include <algorithm>

#include "drive/core/time.h"
#include "org_admin_routes.h"
#include "routes.h"

namespace drive::fake {

namespace {

// Sends the stored records unchanged, so the keys that retain_drive writes are the members clients
// see in this list.
Reply retained_drives(State&, const httplib::Request&, const Membership& ms, const Principal&) {
  return json_reply(200, json::Json{{"items", ms.org->retained}});
}

// Shared body of the three routes. It finds the record by the drive id in the path, changes the
// drive and the member list, then drops the record. When the id no longer leads to a drive,
// convert and delete have nothing to change and only drop the record.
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
    // Clearing first leaves the caller as the sole holder of a role; other accounts that still had
    // one on the personal drive lose it.
    d->roles.clear();
    d->roles[who.account] = "owner";
  } else if (action == "restore") {
    // Checked before anything changes, so a refused restore keeps its record and can be tried
    // again once a seat is free.
    if (ms.org->members.size() >= static_cast<std::size_t>(OrgModel::kSeatLimit))
      return refusal_reply(refuse(409, "seat_limit_reached", "no seat left"));
    if (owner) {
      ms.org->members.push_back(MemberRecord{*owner, "member", false, std::nullopt});
      // Puts back the one role that retain_drive took away; the drive stayed "personal" in the
      // meantime.
      if (d != nullptr) d->roles[*owner] = "owner";
    }
  } else if (d != nullptr) {
    // The drive object stays in the state, but with no roles and a kind that neither the team
    // drive routes nor retain_drive match.
    d->roles.clear();
    d->kind = "deleted";
  }
  // Comes last because `at` is still read above for the name and the user id, and erasing
  // invalidates it.
  list.erase(at);
  return empty_reply(204);
}

Reply convert_retained(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  return retained_action(state, req, ms, who, "convert");
}

Reply restore_retained(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  return retained_action(state, req, ms, who, "restore");
}

Reply delete_retained(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  return retained_action(state, req, ms, who, "delete");
}

}  // namespace

// Walks the organization's drives and keeps a record for each personal drive the account owns; its
// roles on other drives are left as they are. An account without a record still gets its entry,
// with empty email and name.
void retain_drive(State& state, const Membership& ms, const AccountId& account) {
  const Account* a = state.accounts.account(account);
  for (Drive* d : state.drives.in_organization(ms.id)) {
    auto role = d->roles.find(account);
    if (d->kind != "personal" || role == d->roles.end() || role->second != "owner") continue;
    // Leaves `role` dangling, so it must not be read below this line.
    d->roles.erase(account);
    // Times are in milliseconds: 30 days is 30 * 86,400,000 = 2,592,000,000, more than 32 bits
    // signed can hold, hence the LL factor.
    ms.org->retained.push_back(json::Json{{"namespaceId", d->id.to_string()},
                                          {"userId", account.to_string()},
                                          {"email", a ? a->email : ""},
                                          {"displayName", a ? a->name : ""},
                                          {"removedAt", time::rfc3339(state.now())},
                                          {"purgeAt", time::rfc3339(state.now() + ms.org->trash_settings.value("retentionDays", 30) * 86'400'000LL)}});
  }
}


void add_retained_drive_routes(httplib::Server& server, State& state) {
  // kOrg has to bring exactly one capture group, since retained_action takes the drive id from the
  // second.
  const std::string org = kOrg;
  server.Get(org + "/retained-drives", in_org(state, true, retained_drives));
  server.Post(org + R"(/retained-drives/([^/]+)/convert)", in_org(state, true, convert_retained));
  server.Post(org + R"(/retained-drives/([^/]+)/restore)", in_org(state, true, restore_retained));
  server.Delete(org + R"(/retained-drives/([^/]+))", in_org(state, true, delete_retained));
}

}  // namespace drive::fake
