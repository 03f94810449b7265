// The calls of the page's desktop screens: a drive's folders with their
// sizes for choosing what syncs, the account's devices (rename, sign out,
// remote wipe), the sign-in history and an organization's camera backups.
//
// Choices of this service: folder pages hold 100 folders by default
// ("limit" up to 1000) in id order, a folder's "size" is the bytes of the
// current revisions of the live files beneath it; the device list has no
// limit (-1) and counts every device that is not a browser; a rename
// takes 1 to 120 characters after trimming (400 "validation_failed"); a
// device can neither sign out nor wipe itself here (409 "current_device");
// the history pages hold "limit" entries (default 20), newest first; no
// phone backs up to this service, so camera backups list only the entries a
// test set through POST /__control/org-admin.
#include <algorithm>
#include <mutex>

#include "authorized.h"
#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

constexpr std::int64_t kFolderPage = 100;
constexpr std::int64_t kHistoryPage = 20;
constexpr std::int64_t kMaxPage = 1000;
// Compared with characters(), so the limit is on characters and not on a string's size in bytes.
constexpr std::size_t kNameMax = 120;

// Walks the whole subtree on each call and caches nothing, so the sum follows every change at
// once.
std::int64_t bytes_beneath(const Drive& drive, const NodeId& folder) {
  std::int64_t total = 0;
  for (const NodeId& id : drive.tree.subtree(folder)) {
    const Node* n = drive.tree.find(id);
    // Trashed nodes, folders and files without a revision add nothing. Only the current revision
    // is looked up below: a file that grew from 10 to 30 bytes counts 30, not 40.
    if (n == nullptr || !n->live() || n->is_folder() || !n->revision) continue;
    auto r = drive.revisions.find(*n->revision);
    if (r != drive.revisions.end()) total += r->second.size;
  }
  return total;
}

// Asks for the parent's children in one unlimited page. The folders handler relies on the result
// being in id order for its page tokens.
std::vector<const Node*> live_folders(const Drive& drive, const NodeId& parent) {
  std::vector<const Node*> out;
  // The second test keeps a folder from being listed inside itself.
  for (const Node* n : drive.tree.live_page(parent, std::nullopt, SIZE_MAX))
    if (n->is_folder() && n->id != parent) out.push_back(n);
  return out;
}

// Shared by the folder and history pages. A limit below 1 is refused, but one above the maximum is
// cut down silently: 5000 gives pages of 1000.
Outcome<std::int64_t> page_size(const httplib::Request& req, std::int64_t fallback) {
  auto limit = int_param(req, "limit", fallback);
  if (!limit) return limit.refusal();
  if (*limit < 1) return refuse(400, "bad_request", "limit must be at least 1");
  return std::min(*limit, kMaxPage);
}

// Works on pointers into the drive's tree, so the caller must hold state.mutex until the reply is
// built.
Reply folders(State& state, const httplib::Request& req) {
  auto d = caller_drive(state, req, false);
  if (!d) return refusal_reply(d.refusal());
  const Drive& drive = **d;
  auto folder = path_id<NodeId>(req, 2);
  if (!folder) return refusal_reply(folder.refusal());
  const Node* n = drive.tree.find(*folder);
  if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such folder"));
  if (!n->is_folder()) return refusal_reply(refuse(409, "not_a_folder", "the node is a file"));
  auto limit = page_size(req, kFolderPage);
  if (!limit) return refusal_reply(limit.refusal());
  auto all = live_folders(drive, *folder);
  auto from = all.begin();
  if (req.has_param("pageToken")) {
    auto after = NodeId::from_str(req.get_param_value("pageToken"));
    if (!after) return refusal_reply(refuse(400, "invalid_page_token", "malformed page token"));
    // The token is the last id of the page before, and the search starts at the first greater id.
    // Paging therefore goes on correctly even if that folder has been trashed in between.
    from = std::upper_bound(all.begin(), all.end(), *after, [](const NodeId& id, const Node* x) { return id < x->id; });
  }
  json::Json items = json::Json::array();
  // The cut keeps the iterator from running past the end: with 250 folders, pages of 100 and 200
  // already shown, min(100, 50) leaves 50.
  auto end = from + std::min<std::ptrdiff_t>(*limit, all.end() - from);
  for (auto it = from; it != end; ++it) {
    // "size" walks the subtree and "hasFolders" lists the children again for each row, so only the
    // rows of this page are computed.
    items.push_back(json::Json{{"id", (*it)->id.to_string()},
                               {"name", (*it)->name},
                               {"size", bytes_beneath(drive, (*it)->id)},
                               {"hasFolders", !live_folders(drive, (*it)->id).empty()}});
  }
  json::Json body{{"folders", std::move(items)}, {"size", bytes_beneath(drive, *folder)}};
  // The page has at least one row here: folders remain after it and the limit is 1 or more, so end
  // - 1 is valid. The last page leaves the key out.
  if (end != all.end()) body["nextPageToken"] = (*(end - 1))->id.to_string();
  return json_reply(200, body);
}

// The default branch also catches None, so device_record asks only when a wipe exists.
const char* wipe_status(WipeState w) {
  switch (w) {
    case WipeState::Ordered: return "pending";
    case WipeState::Acknowledged: return "acknowledged";
    default: return "done";
  }
}

json::Json device_record(State& state, const Device& d, const Principal& who) {
  // operator[] makes an empty record for a device that has none yet, which is why state cannot be
  // const here.
  const DeviceInfo& info = state.page.devices[d.id];
  json::Json r{{"id", d.id.to_string()},
               {"name", d.name},
               {"platform", info.platform},
               {"current", d.id == who.device},
               {"createdAt", time::rfc3339(info.created_ms)},
               {"wipe", nullptr}};
  if (!info.app_version.empty()) r["appVersion"] = info.app_version;
  // A negative time means it was never set, and the field is then left out.
  if (info.last_seen_ms >= 0) r["lastSeenAt"] = time::rfc3339(info.last_seen_ms);
  if (d.wipe != WipeState::None) {
    // The requester shown is the account that owns the device; no separate requester is stored.
    const Account* a = state.accounts.account(d.account);
    // A wipe whose request time was never recorded is shown at the epoch, since the negative
    // marker is raised to 0.
    json::Json w{{"status", wipe_status(d.wipe)},
                 {"requestedAt", time::rfc3339(std::max<std::int64_t>(info.wipe_requested_ms, 0))},
                 {"requestedBy", a ? a->name : std::string()}};
    if (d.wipe == WipeState::Done && info.wipe_completed_ms >= 0) w["completedAt"] = time::rfc3339(info.wipe_completed_ms);
    r["wipe"] = std::move(w);
  }
  return r;
}

// The caller's own device by the path's id; 404 for any other account's.
Outcome<Device*> own_device(State& state, const httplib::Request& req, const Principal& who) {
  // A revoked device gets the same 404 as an unknown one, so after a sign-out it can be neither
  // renamed nor wiped. The answer does not tell whether another account has such a device.
  auto id = path_id<DeviceId>(req, 1);
  if (!id) return id.refusal();
  Device* d = state.accounts.device(*id);
  if (d == nullptr || d->account != who.account || d->revoked) return refuse(404, "not_found", "no such device");
  return d;
}

Reply rename(State& state, const httplib::Request& req, const Principal& who) {
  auto d = own_device(state, req, who);
  if (!d) return refusal_reply(d.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Trimming comes before the length check, so spaces around a name do not count towards the 120,
  // and a name of spaces alone is refused as empty.
  std::string name = trimmed(body_text(*body, "name"));
  if (name.empty() || characters(name) > kNameMax)
    return refusal_reply(refuse(400, "validation_failed", "a name has 1 to 120 characters"));
  (*d)->name = name;
  return json_reply(200, device_record(state, **d, who));
}

Reply sign_out(State& state, const httplib::Request& req, const Principal& who) {
  auto d = own_device(state, req, who);
  if (!d) return refusal_reply(d.refusal());
  if ((*d)->id == who.device) return refusal_reply(refuse(409, "current_device", "sign out here instead"));
  (*d)->revoked = true;
  // The flag alone hides the device from the list; its sessions have to be ended as well for its
  // tokens to stop working.
  state.accounts.end_sessions((*d)->id);
  return empty_reply(204);
}

// Only orders the wipe. The device is not revoked, so it stays in the list and shows its wipe as
// "pending" until its state moves on.
Reply wipe(State& state, const httplib::Request& req, const Principal& who) {
  auto d = own_device(state, req, who);
  if (!d) return refusal_reply(d.refusal());
  if ((*d)->id == who.device) return refusal_reply(refuse(409, "current_device", "a device cannot wipe itself"));
  if (state.page.devices[(*d)->id].platform == "web") return refusal_reply(refuse(409, "not_wipeable", "browsers cannot be wiped"));
  // Acknowledged and finished wipes are refused too, so a device can be ordered to wipe just once
  // through this route.
  if ((*d)->wipe != WipeState::None) return refusal_reply(refuse(409, "wipe_ordered", "a wipe was already ordered"));
  (*d)->wipe = WipeState::Ordered;
  // Kept in the page's own record beside the Device; device_record reads it for "requestedAt".
  state.page.devices[(*d)->id].wipe_requested_ms = state.now();
  return empty_reply(204);
}

Reply devices(State& state, const Principal& who) {
  json::Json items = json::Json::array();
  int counted = 0;
  for (const Device* d : state.accounts.devices_of(who.account)) {
    if (d->revoked) continue;
    items.push_back(device_record(state, *d, who));
    // The comparison adds 1 or 0. Two computers and one browser give three items but a count of 2.
    counted += state.page.devices[d->id].platform != "web";
  }
  return json_reply(200, json::Json{{"items", std::move(items)}, {"limit", -1}, {"counted", counted}});
}

Reply history(State& state, const httplib::Request& req, const Principal& who) {
  auto limit = page_size(req, kHistoryPage);
  if (!limit) return refusal_reply(limit.refusal());
  // Holds pointers into state.page.sign_ins, which stay valid only while nothing is added to that
  // list.
  std::vector<const SignInRecord*> mine;
  // Records are walked from the back, so the newest come first as long as they were appended in
  // time order.
  for (auto it = state.page.sign_ins.rbegin(); it != state.page.sign_ins.rend(); ++it)
    if (it->account == who.account) mine.push_back(&*it);
  auto from = mine.begin();
  if (req.has_param("pageToken")) {
    std::string token = req.get_param_value("pageToken");
    // Unlike the folder pages, the token names the first entry of the next page. It is sought
    // among the caller's own entries, so the id of another account's sign-in is refused as
    // unknown.
    from = std::find_if(mine.begin(), mine.end(), [&](const SignInRecord* r) { return r->id == token; });
    if (from == mine.end()) return refusal_reply(refuse(400, "invalid_page_token", "unknown page token"));
  }
  json::Json items = json::Json::array();
  auto end = from + std::min<std::ptrdiff_t>(*limit, mine.end() - from);
  for (auto it = from; it != end; ++it) {
    const SignInRecord& r = **it;
    json::Json e{{"id", r.id},
                 {"outcome", r.outcome},
                 {"method", r.method},
                 {"deviceName", r.device_name},
                 {"platform", r.platform},
                 {"current", r.device == who.device},
                 {"at", time::rfc3339(r.at_ms)},
                 {"ip", "127.0.0.1"}};
    if (!r.app_version.empty()) e["appVersion"] = r.app_version;
    items.push_back(std::move(e));
  }
  json::Json body{{"items", std::move(items)}};
  // The key is present on every page and null on the last. With 45 entries and pages of 20, the
  // third page holds 5 and ends with null.
  body["nextPageToken"] = end != mine.end() ? json::Json((*end)->id) : json::Json(nullptr);
  return json_reply(200, body);
}

Reply camera_backups(State& state, const httplib::Request& req, const Principal& who) {
  auto org = OrganizationId::from_str(std::string(req.matches[1]));
  // Stays false for a malformed id as well, so that case gets the same 404 as a foreign
  // organization, and org is known to hold a value once this check has passed.
  bool member = false;
  if (org)
    for (const Organization* o : state.drives.organizations_of(who.account)) member = member || o->id == *org;
  if (!member) return refusal_reply(refuse(404, "not_found", "no such organization"));
  auto rec = state.org.orgs.find(*org);
  // An organization without a stored record answers an empty list, not an error.
  return json_reply(200, json::Json{{"available", true}, {"items", rec == state.org.orgs.end() ? json::Json::array() : rec->second.camera_backups}});
}

}  // namespace

void add_desktop_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  auto serve = [&state](CallerFn fn) { return serve_authorized(state, std::move(fn)); };
  // Does not use serve because folders finds the caller and the drive itself through caller_drive.
  // The reply is built under the lock and written to the response after its release.
  server.Get(std::string(kDrive) + "/nodes/([^/]+)/folders",
             [&state](const httplib::Request& req, httplib::Response& res) {
               Reply r;
               {
                 std::lock_guard lock(state.mutex);
                 r = folders(state, req);
               }
               res.status = r.status;
               if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
             });
  server.Get("/v1/me/login-history", serve([&state](const httplib::Request& req, const Principal& who) { return history(state, req, who); }));
  server.Patch(R"(/v1/me/devices/([^/]+))", serve([&state](const httplib::Request& req, const Principal& who) { return rename(state, req, who); }));
  server.Delete(R"(/v1/me/devices/([^/]+))", serve([&state](const httplib::Request& req, const Principal& who) { return sign_out(state, req, who); }));
  server.Post(R"(/v1/me/devices/([^/]+)/wipe)", serve([&state](const httplib::Request& req, const Principal& who) { return wipe(state, req, who); }));
  server.Get(R"(/v1/organizations/([^/]+)/camera-backups)",
             serve([&state](const httplib::Request& req, const Principal& who) { return camera_backups(state, req, who); }));
}

// Neither this nor device_json takes a lock, so the caller must already hold state.mutex. The
// "who" or "viewer" passed in decides which device is marked as current.
Reply devices_reply(State& state, const Principal& who) { return devices(state, who); }

json::Json device_json(State& state, const Device& d, const Principal& viewer) { return device_record(state, d, viewer); }

}  // namespace drive::fake
