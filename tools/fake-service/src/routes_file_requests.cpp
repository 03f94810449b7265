// File requests: a folder others upload into through a link (the uploads
// themselves are routes_request_uploads.cpp's).
//
// Choices of this service: a request's state is computed when it is read
// ("closed", "expired", "folder_trashed", else "open").
#include <algorithm>

#include "drive/core/time.h"
#include "page_edges.h"
#include "routes.h"
#include "sharing_json.h"
#include "sharing_routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

// Types a request may not allow, written without a dot. One of them in "allowedTypes" refuses the
// whole create or edit; it is not quietly taken out.
const std::set<std::string, std::less<>> kRefusedTypes = {
    "apk", "app", "bat", "cmd", "com", "cpl", "deb", "dll", "dmg", "exe", "hta", "jar", "js", "jse", "lnk",
    "msi", "pif", "pkg", "ps1", "psm1", "reg", "rpm", "scr", "sh", "sys", "vbe", "vbs", "wsf", "wsh"};

// The first test that fits wins, so a closed request reads "closed" even when its folder is in the
// trash or its time has passed. Besides the usual states there is "plan", for an organization
// whose plan lacks file requests. As nothing is stored, restoring the folder or changing the plan
// shows at the next read.
std::string request_state(State& state, const FileRequestRecord& r) {
  if (r.closed) return "closed";
  const Drive* d = state.drives.find(r.drive);
  const Node* folder = d ? d->tree.find(r.folder) : nullptr;
  // A drive or folder that cannot be found counts as trashed too.
  if (folder == nullptr || !folder->live()) return "folder_trashed";
  if (!plan_of(state, d->organization).features.count("fileRequests")) return "plan";
  auto expires = r.fields.find("expiresAt");
  if (expires != r.fields.end() && expires->is_string()) {
    auto at = time::parse_rfc3339(expires->get<std::string>());
    // The moment of expiry itself is already expired. A time that does not parse sets no end, and
    // the request stays open.
    if (at && *at <= state.now()) return "expired";
  }
  return "open";
}

// Starts from the stored settings and writes the computed values over them, so these win where a
// key is in both. The password is never sent, only whether there is one; the token is sent as part
// of the address.
json::Json request_json(State& state, const FileRequestRecord& r) {
  json::Json out = r.fields;
  const Drive* d = state.drives.find(r.drive);
  const Node* folder = d ? d->tree.find(r.folder) : nullptr;
  const Account* creator = state.accounts.account(r.creator);
  out["id"] = r.id;
  out["namespaceId"] = r.drive.to_string();
  out["folderId"] = r.folder.to_string();
  out["folderName"] = folder ? folder->name : "";
  out["creatorName"] = creator ? creator->name : "";
  out["hasPassword"] = !r.password.empty();
  out["state"] = request_state(state, r);
  out["url"] = state.base_url + "/r/" + r.token;
  std::int64_t total = 0;
  // Summed at each read through received_size, with no running total to keep in step. `d` is null
  // here when the drive is gone.
  for (const ReceivedFile& f : r.received) total += received_size(d, f);
  out["fileCount"] = r.received.size();
  out["totalSize"] = total;
  // Takes the last element as the latest upload, so `received` has to stay in order of arrival.
  // Without uploads the value is null.
  out["lastUploadAt"] = r.received.empty() ? json::Json() : json::Json(time::rfc3339(r.received.back().at_ms));
  return out;
}

// The request's settings of a create or an edit, checked.
Outcome<bool> apply_request(const SharingPlan& plan, const json::Json& b, FileRequestRecord& r, bool editing) {
  // Required on an edit as well as on a create. Trimming comes before both checks, so a title of
  // blanks is refused and spaces around it do not count towards the 120.
  std::string title = trimmed(body_text(b, "title"));
  if (title.empty() || characters(title) > 120) return refuse(400, "bad_request", "title");
  if (characters(trimmed(body_text(b, "message"))) > 2000) return refuse(400, "bad_request", "message");
  std::string password = body_text(b, "password");
  if (!password.empty() && characters(password) < 6) return refuse(400, "bad_request", "password too short");
  // A count may be absent or null; otherwise it must be an integer from 1 to `max`, both ends
  // included. The type is tested before the value is read, so 2.5 or "2" is refused rather than
  // converted.
  auto whole = [&](const char* key, std::int64_t max) {
    auto it = b.find(key);
    return it == b.end() || it->is_null() || (it->is_number_integer() && it->get<std::int64_t>() >= 1 && it->get<std::int64_t>() <= max);
  };
  if (!whole("maxFiles", 100'000) || !whole("maxFilesPerUpload", 500)) return refuse(400, "bad_request", "file counts");
  auto size = b.find("maxFileSize");
  // The upper bound comes from the organization's plan, so a size one organization may set can be
  // refused for another.
  if (size != b.end() && !size->is_null() && (!size->is_number_integer() || size->get<std::int64_t>() < 1 || size->get<std::int64_t>() > plan.largest_file))
    return refuse(400, "bad_request", "maxFileSize");
  json::Json types = b.value("allowedTypes", json::Json::array());
  if (!types.is_array() || types.size() > 50) return refuse(400, "bad_request", "allowedTypes");
  for (const auto& t : types)
    if (!t.is_string() || kRefusedTypes.count(t.get<std::string>()) != 0) return refuse(400, "type_always_blocked", t.dump());
  // The settings are rebuilt, not merged: one that an edit leaves out is gone afterwards, so a
  // client has to send the full set. Keys outside this list are ignored. `r` is first written
  // below, when the checks have passed, so a refusal leaves it as it was.
  json::Json fields = json::Json::object();
  for (const char* key : {"message", "destination", "expiresAt", "deadline", "maxFiles", "maxFilesPerUpload", "maxFileSize",
                          "maxTotalSize", "allowedTypes", "uploaderName", "uploaderEmail", "recipients"})
    if (b.contains(key)) fields[key] = b[key];
  // Stored trimmed, while the message is stored as it was sent although its length was measured
  // trimmed.
  fields["title"] = title;
  r.fields = std::move(fields);
  // An empty or absent password keeps the one in place. Removing it on an edit takes
  // "removePassword" true and no new password; if both are sent, the new password wins.
  if (!password.empty()) r.password = password;
  else if (editing && b.value("removePassword", false)) r.password.clear();
  return true;
}

// Matches the drive as well as the id, so a request cannot be reached through another drive's
// path. The pointer is into the stored list and is good only until that list grows or shrinks.
FileRequestRecord* find_request(State& state, const NamespaceId& ns, const std::string& id) {
  for (auto& r : state.sharing.requests)
    if (r.id == id && r.drive == ns) return &r;
  return nullptr;
}

// The organization's requests in drives the caller has a role in, by
// ?status= "open", "closed" (any other state) or "all".
Reply list_requests(State& state, const Principal& who, const httplib::Request& req) {
  auto o = caller_org(state, req, who);
  if (!o) return refusal_reply(o.refusal());
  // Without the parameter all are listed. A value other than the three known ones, "expired" for
  // instance, matches nothing and gives an empty list, not an error.
  std::string status = req.has_param("status") ? req.get_param_value("status") : "all";
  json::Json items = json::Json::array();
  for (const FileRequestRecord& r : state.sharing.requests) {
    const Drive* d = state.drives.find(r.drive);
    // Drives the caller has no role in are passed over silently, so two members of one
    // organization can get different lists.
    if (d == nullptr || d->organization != *o || d->roles.count(who.account) == 0) continue;
    std::string s = request_state(state, r);
    if (status == "all" || (status == "open" && s == "open") || (status == "closed" && s != "open")) items.push_back(request_json(state, r));
  }
  return json_reply(200, json::Json{{"items", items}});
}

Reply create_request(State& state, const Principal& who, const httplib::Request& req) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return refusal_reply(ns.refusal());
  auto d = open_drive(state, *ns, who.account, true);
  if (!d) return refusal_reply(d.refusal());
  SharingPlan plan = plan_of(state, (*d)->organization);
  // Tested before the body is read, so a caller without the feature gets 402 even for a malformed
  // body.
  if (plan.features.count("fileRequests") == 0) return refusal_reply(refuse(402, "plan_required", "file requests"));
  auto b = json_body(req);
  if (!b) return refusal_reply(b.refusal());
  auto folder = NodeId::from_str(body_text(*b, "folderId"));
  // The folder must be live in the drive the path names; a folder of another drive is refused
  // here.
  if (!folder || !(*d)->tree.live_folder(*folder)) return refusal_reply(refuse(400, "not_a_folder"));
  FileRequestRecord r;
  r.id = "req_" + NodeId().to_string();
  r.drive = (*d)->id;
  r.folder = *folder;
  r.creator = who.account;
  // The public address is made from this token and the management paths use the id, so neither has
  // to be given out for the other's purpose.
  r.token = random_token("");
  auto ok = apply_request(plan, *b, r, false);
  if (!ok) return refusal_reply(ok.refusal());
  // Stored only after the settings have passed, so a refused create leaves nothing behind. The
  // list gets a copy; the reply is made from the local record, which is equal to it.
  state.sharing.requests.push_back(r);
  return json_reply(201, request_json(state, r));
}

using RequestFn = std::function<Reply(State&, Drive&, FileRequestRecord&, const httplib::Request&)>;

// `fn` on the request the path names, for a caller who may change its drive.
SharingHandler on_request(RequestFn fn) {
  // The handler resolves the path for each call and hands `fn` references into the state, which
  // must not be kept after the call.
  return [fn = std::move(fn)](State& state, const Principal& who, const httplib::Request& req) {
    auto at = caller_request(state, who, req);
    if (!at) return refusal_reply(at.refusal());
    return fn(state, *at->first, *at->second, req);
  };
}

Reply edit_request(State& state, Drive& d, FileRequestRecord& r, const httplib::Request& req) {
  auto b = json_body(req);
  if (!b) return refusal_reply(b.refusal());
  // apply_request changes only the settings and the password, so the id, token, received files and
  // closed flag carry over: the link already given out goes on working after an edit.
  FileRequestRecord edited = r;
  auto ok = apply_request(plan_of(state, d.organization), *b, edited, true);
  if (!ok) return refusal_reply(ok.refusal());
  r = edited;
  return json_reply(200, request_json(state, r));
}

Reply delete_request(State& state, Drive&, FileRequestRecord& r, const httplib::Request&) {
  auto& all = state.sharing.requests;
  all.erase(std::remove_if(all.begin(), all.end(), [&](const FileRequestRecord& x) { return x.id == r.id; }), all.end());
  return empty_reply(204);
}

}  // namespace

// Access to the drive is settled before the request is looked up, so a caller without it gets the
// drive's refusal whether or not the request exists. Both returned pointers are into the state:
// use them under its lock and before the list of requests changes.
Outcome<std::pair<Drive*, FileRequestRecord*>> caller_request(State& state, const Principal& who, const httplib::Request& req) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  auto d = open_drive(state, *ns, who.account, true);
  if (!d) return d.refusal();
  FileRequestRecord* r = find_request(state, *ns, std::string(req.matches[2]));
  if (r == nullptr) return refuse(404, "not_found", "no such file request");
  return std::make_pair(*d, r);
}

void add_file_request_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  server.Get(R"(/v1/organizations/([^/]+)/file-requests)", serve_sharing(state, list_requests));
  server.Post(drive + "/file-requests", serve_sharing(state, create_request));
  const std::string one = drive + "/file-requests/([^/]+)";
  server.Put(one, serve_sharing(state, on_request(edit_request)));
  server.Delete(one, serve_sharing(state, on_request(delete_request)));
  // One handler serves both paths. `close` is captured by value because the handlers run long
  // after this loop has ended. Closing a closed request just answers 200 again.
  for (bool close : {true, false}) {
    server.Post(one + (close ? "/close" : "/reopen"),
                serve_sharing(state, on_request([close](State& st, Drive&, FileRequestRecord& r, const httplib::Request&) {
                  // Only the flag changes. A reopened request can still read "expired" or
                  // "folder_trashed", as request_state works out the rest.
                  r.closed = close;
                  return json_reply(200, request_json(st, r));
                })));
  }
}

}  // namespace drive::fake
