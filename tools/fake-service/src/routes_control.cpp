// /__control/: how page tests steer the running service over HTTP (only
// with --control). Each call answers JSON; a malformed body is 400.
//   POST accounts {email?, password?, name?, mfa?: [methods], locked?, emailVerified?}
//        -> the account, a signed-in session of a first device, its second
//           device, organization and two drives
//   POST faults {path, method?, accountId?, status, body?, headers?, times?}
//   POST second-device {namespaceId, deviceId, folders, prefix?}: folders made by that
//        device, named apart by their number when there are several
//   POST expire-access {accountId}
//   POST remove-member {organizationId, accountId}
//   POST devices/revoke, devices/wipe {deviceId}
//   POST status {incidents, maintenances}
//   GET  requests?since=N -> [{seq, method, path, query, authorized}]
//   POST files {namespaceId, deviceId, parentId?, name, content? | base64?} -> the node
//   POST conflicts {namespaceId, deviceId, name, original, copy, withoutOriginal?, reason?}
//        -> {conflictId, originalId, copyId}
//   POST previews {nodeId, preparing}: that many polls answer "preparing"
//   POST editor {actionUrl?}: the address the next editor sessions name
//   POST trash-retention {organizationId, days?}: the organization's trash
//        retention (the plan's when days is absent)
//   POST trash-hold {organizationId, on}: holds the organization's trash
#include <mutex>

#include "fake_service/service.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

using Handler2 = std::function<json::Json(FakeService&, State&, const json::Json&)>;

// A key that is absent and a key holding another type, such as a number or null, both give the
// fallback, so a mistyped optional field passes without an error.
std::string text_or(const json::Json& body, const char* key, std::string fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Reads a required id. The exception carries the key's name and ends up in the wrapper of
// add_control_routes, which answers 400 with that text as the detail.
template <class Id>
Id id_of(const json::Json& body, const char* key) {
  auto id = Id::from_str(text_or(body, key, ""));
  if (!id) throw std::invalid_argument(std::string("missing or malformed ") + key);
  return *id;
}

// The organization's member records: the account as owner, then the
// "members" asked for ({"name", "role"}), each with a drive of its own.
json::Json add_members(FakeService& svc, State& state, const OrganizationId& org, const AccountId& owner, const json::Json& body) {
  // Two lists grow side by side: "records" starts with the owner and becomes the stored member
  // list, while "out" names the added members alone and goes back to the test.
  json::Json out = json::Json::array();
  std::vector<MemberRecord> records{MemberRecord{owner, "owner", false, std::nullopt}};
  if (body.contains("members") && body["members"].is_array()) {
    for (const auto& m : body["members"]) {
      std::string name = text_or(m, "name", "Member");
      // The tail of a fresh id keeps the addresses apart. Its leading digits are the time, which
      // members made in one call would share.
      std::string email = "member-" + NodeId().to_string().substr(24) + "@example.test";
      AccountId id = svc.add_account(email, name);
      svc.grant(svc.add_drive(org, "personal", "My Drive"), id, "owner");
      {
        // The lock covers just this write and is released before the next round calls the service
        // again.
        std::lock_guard lock(state.mutex);
        state.page.passwords[id] = "correct-horse-battery";
      }
      records.push_back(MemberRecord{id, text_or(m, "role", "member"), false, std::nullopt});
      out.push_back(json::Json{{"accountId", id.to_string()}, {"email", email}, {"name", name}});
    }
  }
  // The finished list goes in as one step, so a request holding the lock sees either the old
  // members or all the new ones. operator[] creates the record on first use, and the move replaces
  // an earlier list instead of adding to it.
  std::lock_guard lock(state.mutex);
  OrgRecord& rec = state.org.orgs[org];
  rec.seeded = true;
  rec.members = std::move(records);
  return out;
}

// The order follows the ids: devices need the account, drives need the organization, grants need
// both a drive and the account, and the sign-in needs the first device. The second device gets no
// session here.
json::Json make_account(FakeService& svc, State& state, const json::Json& body) {
  // Arguments are evaluated before text_or runs, so the serial advances even when the body brings
  // its own email. It separates default addresses made at the same moment, when the first eight
  // digits of the ids agree.
  static std::atomic<int> serial{0};
  std::string email = text_or(body, "email", "user" + std::to_string(++serial) + "-" + NodeId().to_string().substr(0, 8) + "@example.test");
  std::string password = text_or(body, "password", "correct-horse-battery");
  std::string name = text_or(body, "name", "Test User");
  AccountId account = svc.add_account(email, name);
  DeviceId device = svc.add_device(account, "This computer");
  DeviceId other = svc.add_device(account, "Other computer");
  OrganizationId org = svc.add_organization(text_or(body, "organization", name + "'s organization"));
  NamespaceId personal = svc.add_drive(org, "personal", "My Drive");
  NamespaceId team = svc.add_drive(org, "team", "Team Drive");
  svc.grant(personal, account, "owner");
  svc.grant(team, account, "owner");
  Tokens tokens = svc.sign_in(account, device);
  {
    // These flags are set after sign_in, so an account asked for as locked or unverified still
    // comes back with a session that was opened before the flag applied.
    std::lock_guard lock(state.mutex);
    state.page.passwords[account] = password;
    if (body.value("locked", false)) state.page.locked.insert(account);
    if (!body.value("emailVerified", true)) state.page.unverified_email.insert(account);
    // The methods must all be strings: get throws on any other element and the call answers 400.
    // Without an "mfa" array the account has no entry in mfa_methods.
    if (body.contains("mfa") && body["mfa"].is_array()) state.page.mfa_methods[account] = body["mfa"].get<std::vector<std::string>>();
    if (body.value("staff", false)) state.org.staff.insert(account);
  }
  // add_members locks state.mutex itself, so the block above has to end first. Locking a plain
  // mutex twice from one thread is undefined behaviour.
  json::Json members = add_members(svc, state, org, account, body);
  return json::Json{{"members", members}, {"accountId", account.to_string()}, {"email", email}, {"password", password},
                    {"organizationId", org.to_string()}, {"personalId", personal.to_string()},
                    {"teamId", team.to_string()}, {"deviceId", device.to_string()},
                    {"otherDeviceId", other.to_string()},
                    {"session", {{"accessToken", tokens.access_token}, {"refreshToken", tokens.refresh_token},
                                 {"expiresIn", tokens.expires_in}, {"deviceId", device.to_string()},
                                 {"user", {{"id", account.to_string()}}}}}};
}

// Collects six bits per character and emits a byte once eight are there. For "TWFu" the values are
// 19, 22, 5 and 46: after the second, acc is 19 * 64 + 22 = 1238 with 12 bits held, and 1238 >> 4
// = 77 gives "M" with 4 bits left over. The next two characters give "a" and "n".
std::string from_base64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    auto at = kAlphabet.find(c);
    // Anything outside the alphabet is skipped, which covers "=" padding and line breaks. The URL
    // variant's "-" and "_" are dropped as well, so text in that form decodes to other bytes.
    if (at == std::string::npos) continue;
    // acc is never cleared. Old bits shift out at the top of the unsigned value, and the 0xff mask
    // below cuts away what was already emitted; at most 12 low bits matter at a time.
    acc = (acc << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xffu));
    }
  }
  // Leftover bits that do not fill a byte are dropped: "TQ==" holds 12 bits, gives the one byte 77
  // and leaves 4 behind.
  return out;
}

// Turns a failed write into an exception, so its callers need no error path of their own. The
// returned JSON is the node, whose "id" control_conflict reads back.
json::Json write_file(FakeService& svc, const NamespaceId& ns, const DeviceId& device, const NodeId& parent,
                      const std::string& name, const std::string& content) {
  auto made = svc.remote_write_file(ns, device, parent, name, content);
  if (!made) throw std::invalid_argument(made.error().to_string());
  return json::Json(*made);
}

json::Json control_file(FakeService& svc, State&, const json::Json& b) {
  auto ns = id_of<NamespaceId>(b, "namespaceId");
  // The drive's root stands in only when "parentId" is absent; one that is present but malformed
  // throws instead of falling back.
  NodeId parent = b.contains("parentId") ? id_of<NodeId>(b, "parentId") : NodeId(root_of(ns));
  // "base64" wins when both forms are given. It is for content that a JSON string cannot carry,
  // such as arbitrary bytes.
  std::string content = b.contains("base64") ? from_base64(text_or(b, "base64", "")) : text_or(b, "content", "");
  return write_file(svc, ns, id_of<DeviceId>(b, "deviceId"), parent, text_or(b, "name", "file.txt"), content);
}

// Builds a conflict from two ordinary files in the drive's root, written one after the other by
// the same device, and then a Conflict record that ties them together.
json::Json control_conflict(FakeService& svc, State& st, const json::Json& b) {
  auto ns = id_of<NamespaceId>(b, "namespaceId");
  auto device = id_of<DeviceId>(b, "deviceId");
  NodeId root(root_of(ns));
  std::string name = text_or(b, "name", "notes.txt");
  auto dot = name.rfind('.');
  // The mark goes before the last extension: "notes.txt" becomes "notes (conflicted copy).txt" and
  // "a.tar.gz" becomes "a.tar (conflicted copy).gz". A name without a dot, or with its last dot in
  // front as in ".env", gets the mark at the end.
  std::string copy_name = dot == std::string::npos || dot == 0
                              ? name + " (conflicted copy)"
                              : name.substr(0, dot) + " (conflicted copy)" + name.substr(dot);
  // Both writes happen before the lock below is taken, and a failure in either throws before any
  // conflict is recorded.
  json::Json original = write_file(svc, ns, device, root, name, text_or(b, "original", ""));
  json::Json copy = write_file(svc, ns, device, root, copy_name, text_or(b, "copy", ""));
  Conflict c;
  // The ids are dereferenced without a check because they come from nodes the service has just
  // made, not from the request.
  c.original = *NodeId::from_str(original["id"].get<std::string>());
  c.copy = *NodeId::from_str(copy["id"].get<std::string>());
  c.reason = text_or(b, "reason", "edit");
  c.device = text_or(b, "device", "Other computer");
  // This only marks the original as gone in the record. The original file was still written above,
  // and its id is still returned.
  c.original_gone = b.value("withoutOriginal", false);
  std::lock_guard lock(st.mutex);
  c.created_ms = st.now();
  Drive* d = st.drives.find(ns);
  if (d == nullptr) throw std::invalid_argument("no such drive");
  d->conflicts.push_back(c);
  // c.id is not assigned in this function, so it is the value the Conflict type gives a new
  // record.
  return json::Json{{"conflictId", c.id}, {"originalId", original["id"]}, {"copyId", copy["id"]}};
}

}  // namespace

// The handlers keep references to ctx.state and owner, so both must outlive the server. The
// wrapper takes no lock: each handler locks state.mutex for the part that touches shared state.
void add_control_routes(httplib::Server& server, Context& ctx, std::atomic<FakeService*>& owner) {
  State& state = ctx.state;
  auto post = [&](const std::string& path, Handler2 fn) {
    server.Post("/__control/" + path, [&state, &owner, fn](const httplib::Request& req, httplib::Response& res) {
      // Loaded once per request, so the null check and the call below see the same pointer.
      // Without a service the answer is 503, even when the body is malformed too.
      FakeService* svc = owner.load();
      auto body = json_body(req);
      if (svc == nullptr) {
        res.status = 503;
        return;
      }
      if (!body) {
        res.status = 400;
        return;
      }
      // Every handler reports bad input by throwing: id_of and the checks in the handlers do so,
      // and so does the JSON library on a wrong type. These answers carry a code and a detail,
      // while an unreadable body above gets a bare 400.
      try {
        res.set_content(fn(*svc, state, *body).dump(), "application/json");
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(json::Json{{"code", "bad_request"}, {"detail", e.what()}}.dump(), "application/json");
      }
    });
  };

  post("accounts", make_account);
  post("reset-token", [](FakeService&, State& st, const json::Json& b) {
    std::string token = random_token("rst_");
    std::lock_guard lock(st.mutex);
    // The right side of an assignment is evaluated first, so a malformed accountId throws before
    // operator[] can create an entry for the token.
    st.org.reset_tokens[token] = id_of<AccountId>(b, "accountId");
    return json::Json{{"token", token}};
  });
  post("invitations", [](FakeService&, State& st, const json::Json& b) {
    std::lock_guard lock(st.mutex);
    // The invitation expires seven days from the service's clock: 7 * 24 * 3600 * 1000 =
    // 604,800,000 ms.
    Invitation i{NodeId().to_string(), random_token("inv_"), id_of<OrganizationId>(b, "organizationId"),
                 text_or(b, "email", "invitee@example.test"), text_or(b, "role", "member"), st.now() + 7LL * 24 * 3600 * 1000, false};
    st.org.invitations.push_back(i);
    return json::Json{{"token", i.token}, {"id", i.id}};
  });
  // The fault is built completely before the lock is taken, so a malformed field leaves the list
  // as it was. Only "path" is required; by default the fault answers status 500 and applies once.
  post("faults", [](FakeService&, State& st, const json::Json& b) {
    PathFault f;
    f.path = text_or(b, "path", "");
    if (f.path.empty()) throw std::invalid_argument("missing path");
    f.method = text_or(b, "method", "");
    if (b.contains("accountId")) f.account = id_of<AccountId>(b, "accountId");
    f.status = b.value("status", 500);
    // An absent body is stored as JSON null.
    f.body = b.contains("body") ? b["body"] : json::Json();
    f.times = b.value("times", 1);
    // Header values may be given as plain JSON: a string is taken without its quotes and anything
    // else is written out, so 30 becomes "30".
    if (b.contains("headers") && b["headers"].is_object())
      for (const auto& [k, v] : b["headers"].items()) f.headers[k] = v.is_string() ? v.get<std::string>() : v.dump();
    std::lock_guard lock(st.mutex);
    st.page.path_faults.push_back(std::move(f));
    return json::Json::object();
  });
  post("second-device", [](FakeService& svc, State&, const json::Json& b) {
    auto ns = id_of<NamespaceId>(b, "namespaceId");
    auto device = id_of<DeviceId>(b, "deviceId");
    int folders = b.value("folders", 1);
    std::string prefix = text_or(b, "prefix", "change");
    // An id's leading digits are its time, the same for folders made together.
    const std::string stem = prefix + "-" + NodeId().to_string().substr(0, 8);
    // A single folder bears the bare stem, while three are called stem-0, stem-1 and stem-2. A
    // count of zero or less makes none and just returns the cursor. When one creation fails, the
    // folders made before it stay.
    for (int i = 0; i < folders; ++i) {
      auto made = svc.remote_create_folder(ns, device, NodeId(root_of(ns)), folders == 1 ? stem : stem + "-" + std::to_string(i));
      if (!made) throw std::invalid_argument(made.error().to_string());
    }
    return json::Json{{"cursor", svc.cursor(ns)}};
  });
  post("expire-access", [](FakeService&, State& st, const json::Json& b) {
    auto account = id_of<AccountId>(b, "accountId");
    std::lock_guard lock(st.mutex);
    st.accounts.expire_access(account, st.now());
    return json::Json::object();
  });
  post("remove-member", [](FakeService& svc, State& st, const json::Json& b) {
    auto org = id_of<OrganizationId>(b, "organizationId");
    auto account = id_of<AccountId>(b, "accountId");
    // Ids are copied out because the Drive pointers belong to state guarded by the lock, and
    // because revoking while walking the reachable drives could change what is being walked.
    std::vector<NamespaceId> drives;
    {
      std::lock_guard lock(st.mutex);
      for (const Drive* d : st.drives.reachable(account))
        if (d->organization == org) drives.push_back(d->id);
    }
    // Access ends drive by drive, and only in the named organization; the account keeps its drives
    // elsewhere.
    for (const auto& ns : drives) svc.revoke_access(ns, account);
    return json::Json::object();
  });
  post("devices/revoke", [](FakeService& svc, State&, const json::Json& b) {
    svc.revoke_device(id_of<DeviceId>(b, "deviceId"));
    return json::Json::object();
  });
  post("devices/wipe", [](FakeService& svc, State&, const json::Json& b) {
    svc.order_wipe(id_of<DeviceId>(b, "deviceId"));
    return json::Json::object();
  });
  post("status", [](FakeService&, State& st, const json::Json& b) {
    std::lock_guard lock(st.mutex);
    // The body is stored as given and replaces the earlier status whole, so a list left out of
    // this call is gone, not kept.
    st.page.public_status = b;
    return json::Json::object();
  });
  post("files", control_file);
  post("conflicts", control_conflict);
  post("previews", [](FakeService&, State& st, const json::Json& b) {
    std::lock_guard lock(st.mutex);
    // Sets the count anew instead of adding to it; without "preparing" it becomes zero.
    st.files.preparing[id_of<NodeId>(b, "nodeId")] = b.value("preparing", 0);
    return json::Json::object();
  });
  post("editor", [](FakeService&, State& st, const json::Json& b) {
    std::lock_guard lock(st.mutex);
    // An empty object is the way back to the default: a missing or non-string actionUrl clears the
    // address set earlier.
    if (b.contains("actionUrl") && b["actionUrl"].is_string()) st.files.editor_action = b["actionUrl"].get<std::string>();
    else st.files.editor_action.reset();
    return json::Json::object();
  });
  post("trash-retention", [](FakeService&, State& st, const json::Json& b) {
    auto org = id_of<OrganizationId>(b, "organizationId");
    std::lock_guard lock(st.mutex);
    // Any whole number is stored, and a negative one means no upper limit to set_auto_delete. A
    // days value of another type, such as 7.5 or "7", counts as absent and removes the override.
    if (b.contains("days") && b["days"].is_number_integer()) st.details.retention[org] = b["days"].get<int>();
    else st.details.retention.erase(org);
    return json::Json::object();
  });
  post("trash-hold", [](FakeService&, State& st, const json::Json& b) {
    auto org = id_of<OrganizationId>(b, "organizationId");
    std::lock_guard lock(st.mutex);
    // Leaving "on" out releases the hold. Repeating either call changes nothing further.
    if (b.value("on", false)) st.details.on_hold.insert(org);
    else st.details.on_hold.erase(org);
    return json::Json::object();
  });
  // Registered directly because it reads no body and needs no service, so it also answers while
  // owner is null.
  server.Get("/__control/requests", [&state](const httplib::Request& req, httplib::Response& res) {
    std::uint64_t since = req.has_param("since") ? std::stoull(req.get_param_value("since")) : 0;
    json::Json out = json::Json::array();
    std::lock_guard lock(state.mutex);
    // The comparison is strict: a test passes the last seq it has seen and gets just the later
    // ones, so since=5 starts at 6.
    for (const auto& r : state.page.log)
      if (r.seq > since)
        out.push_back({{"seq", r.seq}, {"method", r.method}, {"path", r.path}, {"query", r.query}, {"authorized", r.authorized}});
    res.set_content(out.dump(), "application/json");
  });
}

}  // namespace drive::fake
