// The member page of an organization's admins: a member's storage, their
// devices (and ordering a wipe of one), and their trash, whole or by item.
#include <algorithm>

#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

// Adds up the current revision of each live node in the personal drives the account owns. A file
// with revisions of 5 and 7 bytes, the second being current, counts 7; a node that is not live
// counts nothing. Trash is not part of the sum, so member_usage adds it.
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

namespace {

// A malformed id and an id that is no member get the same 404. The pointer goes into the
// organization's member records and holds as long as those are not changed.
Outcome<MemberRecord*> member_in_path(const httplib::Request& req, const Membership& ms) {
  auto id = AccountId::from_str(std::string(req.matches[2]));
  MemberRecord* m = id ? member_of(*ms.org, *id) : nullptr;
  if (m == nullptr) return refuse(404, "not_found", "no such member");
  return m;
}

Reply member_usage(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  std::int64_t trash = 0;
  // The first access creates a null entry, over which the loop runs zero times. An item without a
  // "size" counts 0.
  for (const auto& item : ms.org->member_trash[(*m)->account]) trash += item.value("size", std::int64_t{0});
  // usedBytes includes the trash: 100 bytes of files and 20 of trash give usedBytes 120 and
  // trashBytes 20. A member without a quota gets null.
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
  // The device must belong to the member in the path, so another account's device answers like an
  // unknown or revoked one.
  if (d == nullptr || d->account != (*m)->account || d->revoked) return refusal_reply(refuse(404, "not_found", "no such device"));
  if (d->id == who.device) return refusal_reply(refuse(409, "current_device", "a device cannot wipe itself"));
  if (d->wipe != WipeState::None) return refusal_reply(refuse(409, "wipe_ordered", "a wipe was already ordered"));
  // The wipe is just marked as ordered here, with its time noted below; the device is not revoked,
  // so member_devices still lists it.
  d->wipe = WipeState::Ordered;
  state.page.devices[d->id].wipe_requested_ms = state.now();
  record(state, ms, who, "settings_changed", "wipe " + d->name);
  return empty_reply(204);
}

// GET lists; DELETE empties it, or with an item's id removes that one.
Reply member_trash(State&, const httplib::Request& req, const Membership& ms, const Principal&) {
  auto m = member_in_path(req, ms);
  if (!m) return refusal_reply(m.refusal());
  json::Json& list = ms.org->member_trash[(*m)->account];
  // A member's first access finds null; making it an array lets GET answer an empty list and gives
  // the removal below a list to work on.
  if (!list.is_array()) list = json::Json::array();
  if (req.method == "GET") return json_reply(200, json::Json{{"items", list}});
  // Both trash routes share this handler. The path without an item yields three matches (whole
  // path, organization, member); an item's id is the fourth.
  if (req.matches.size() > 3 && req.matches[3].matched) {
    std::string node(req.matches[3]);
    // remove_if does not report whether it found anything, so the sizes before and after tell a
    // removal from an unknown id.
    auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json::Json& x) { return x.value("id", "") == node; }), list.end());
    if (list.size() == before) return refusal_reply(refuse(404, "not_found", "not in the trash"));
    return empty_reply(204);
  }
  // Emptying a trash that is already empty is also answered with 204.
  list = json::Json::array();
  return empty_reply(204);
}

}  // namespace

void add_member_page_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  server.Get(org + R"(/members/([^/]+)/usage)", in_org(state, true, member_usage));
  server.Get(org + R"(/members/([^/]+)/devices)", in_org(state, true, member_devices));
  server.Post(org + R"(/members/([^/]+)/devices/([^/]+)/wipe)", in_org(state, true, member_wipe));
  serve_verbs(server, org + R"(/members/([^/]+)/trash)", in_org(state, true, member_trash), {Verb::Get, Verb::Delete});
  server.Delete(org + R"(/members/([^/]+)/trash/([^/]+))", in_org(state, true, member_trash));
}

}  // namespace drive::fake
