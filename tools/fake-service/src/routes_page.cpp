// The page's own calls: sign-in with its second step, registration,
// sign-out, the service features, re-authentication, e-mail verification,
// the activity ping, plans and storage usage (the public status is in
// routes_status.cpp).
//
// Choices of this service: a wrong password is 401 "invalid_credentials";
// a locked account 403 "account_locked"; an account with second-step
// methods answers the sign-in 401 "mfa_required" with a challenge of 300 s;
// every code is PageModel::kCode; an e-mail code can be asked again after
// 60 s (429 "resend_cooldown" with "retryAfter"). Each sign-in adds a
// device named by the request's "device"."name". Sign-out ends every
// session of the caller's device.
#include <algorithm>
#include <functional>
#include <mutex>

#include "page_edges.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

constexpr std::int64_t kChallengeMs = 300'000;
constexpr std::int64_t kResendMs = 60'000;

// The one shape of a successful sign-in, shared by login, the second step and registration.
json::Json session_answer(const Issued& issued) {
  return json::Json{{"accessToken", issued.tokens.access_token},
                    {"refreshToken", issued.tokens.refresh_token},
                    {"expiresIn", issued.tokens.expires_in},
                    {"user", {{"id", issued.principal.account.to_string()}}},
                    {"deviceId", issued.principal.device.to_string()}};
}

// The description is whatever the client sent as "device", so anything but an object counts as no
// description: empty name and version, and "linux" as the platform.
void record_sign_in(State& state, const AccountId& account, const DeviceId& device, const char* outcome, const char* method,
                    const json::Json& description) {
  bool described = description.is_object();
  state.page.sign_ins.push_back(SignInRecord{random_token("si_"), account, device, outcome, method,
                                             described ? body_text(description, "name") : std::string(),
                                             described && !body_text(description, "platform").empty() ? body_text(description, "platform") : "linux",
                                             described ? body_text(description, "appVersion") : std::string(), state.now()});
}

// Call with state.mutex held. Each call makes a new device, so signing in twice from the same
// machine leaves two. The device has to come first, since both the sign-in record and the
// session's principal carry its id.
Issued open_session(State& state, const AccountId& account, const json::Json& device, const char* method = "password") {
  std::string name = device.is_object() ? body_text(device, "name") : std::string();
  DeviceId id = state.accounts.add_device(account, name.empty() ? "Unnamed device" : name);
  DeviceInfo& info = state.page.devices[id];
  // Without a platform in the request, the value DeviceInfo starts with stays.
  if (device.is_object() && !body_text(device, "platform").empty()) info.platform = body_text(device, "platform");
  if (device.is_object()) info.app_version = body_text(device, "appVersion");
  info.created_ms = state.now();
  record_sign_in(state, account, id, "success", method, device);
  return state.accounts.sign_in(Principal{account, id}, state.now());
}

// Checks run in the order password, lock, second step, and a device is made only when all are
// passed. The body is read before the lock is taken, so a malformed one does not touch the state.
Reply login(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::lock_guard lock(state.mutex);
  const Account* account = state.accounts.find_email(trimmed(body_text(*body, "email")));
  auto pw = account ? state.page.passwords.find(account->id) : state.page.passwords.end();
  // An unknown address, an account without a password and a wrong password get the same answer.
  // The order of the tests matters: pw is dereferenced only once it is known to point at an entry.
  if (account == nullptr || pw == state.page.passwords.end() || pw->second != body_text(*body, "password")) {
    // An attempt is recorded only if the address belongs to an account; it carries an empty
    // DeviceId because no device was made.
    if (account != nullptr) record_sign_in(state, account->id, DeviceId{}, "wrong_password", "password", body->value("device", json::Json::object()));
    return refusal_reply(refuse(401, "invalid_credentials", "wrong e-mail or password"));
  }
  // Tested after the password, so a locked account shows its 403 only to a caller with the right
  // password; a wrong one still gets 401.
  if (state.page.locked.count(account->id) != 0)
    return refusal_reply(refuse(403, "account_locked", "too many attempts"));
  auto methods = state.page.mfa_methods.find(account->id);
  json::Json device = body->contains("device") ? (*body)["device"] : json::Json::object();
  if (methods != state.page.mfa_methods.end() && !methods->second.empty()) {
    std::string token = random_token("ch_");
    // The -1 means no e-mail code was asked for yet. The device description is kept in the
    // challenge because verify, which opens the session, takes it from there and not from its own
    // request.
    state.page.challenges[token] = Challenge{account->id, state.now() + kChallengeMs, -1, device};
    return json_reply(401, json::Json{{"code", "mfa_required"},
                                      {"challengeToken", token},
                                      {"methods", methods->second},
                                      {"expiresIn", kChallengeMs / 1000}});
  }
  return json_reply(200, session_answer(open_session(state, account->id, device)));
}

// Call with state.mutex held, and keep it while using the pointer, which leads into the challenges
// map and dies with the entry.
Outcome<Challenge*> live_challenge(State& state, const std::string& token) {
  auto it = state.page.challenges.find(token);
  // The end time itself is already too late: a challenge made at 0 works up to 299,999 ms and is
  // refused at 300,000.
  if (it == state.page.challenges.end() || it->second.expires_ms <= state.now())
    return refuse(401, "mfa_challenge_invalid", "unknown or expired challenge");
  return &it->second;
}

// Second half of a sign-in that login answered with "mfa_required". A refusal for the method or
// the code leaves the challenge in place, so the caller may try again with the same token until it
// expires.
Reply verify(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::lock_guard lock(state.mutex);
  std::string token = body_text(*body, "challengeToken");
  auto challenge = live_challenge(state, token);
  if (!challenge) return refusal_reply(challenge.refusal());
  const auto& methods = state.page.mfa_methods[(*challenge)->account];
  std::string method = body_text(*body, "method");
  // The method must be among those of the account the challenge belongs to, not merely a known
  // one.
  if (std::find(methods.begin(), methods.end(), method) == methods.end())
    return refusal_reply(refuse(400, "mfa_method_unavailable", "method not enabled"));
  if (trimmed(body_text(*body, "code")) != PageModel::kCode) return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  // Copied before the erase, which destroys what the pointer refers to; the account and device are
  // needed after it.
  Challenge c = **challenge;
  // Removing the entry makes the token good for one session only.
  state.page.challenges.erase(token);
  // Whatever is not "email" is recorded as "totp".
  return json_reply(200, session_answer(open_session(state, c.account, c.device, method == "email" ? "email" : "totp")));
}

// Sends no mail: the accepted code is fixed, so a request only starts the wait before the next
// one. The wait is kept per challenge, and a new login starts without one.
Reply email_code(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::lock_guard lock(state.mutex);
  auto challenge = live_challenge(state, body_text(*body, "challengeToken"));
  if (!challenge) return refusal_reply(challenge.refusal());
  Challenge& c = **challenge;
  std::int64_t now = state.now();
  // A negative time means nothing was asked for yet, so the first request passes.
  if (c.email_sent_ms >= 0 && now - c.email_sent_ms < kResendMs) {
    // Rounds up to whole seconds, so a caller who waits that long is not refused again: 20,500 ms
    // after the last request 39,500 ms remain, and (39,500 + 999) / 1000 gives 40. With 1 ms left
    // it gives 1, not 0.
    return json_reply(429, json::Json{{"code", "resend_cooldown"},
                                      {"retryAfter", (kResendMs - (now - c.email_sent_ms) + 999) / 1000}});
  }
  c.email_sent_ms = now;
  return empty_reply(204);
}

// Makes the account, its password, an organization with a personal drive, and a signed-in device
// in one go. Every check comes before the first change, so a refused registration leaves nothing
// behind.
Reply reg(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string name = trimmed(body_text(*body, "displayName"));
  std::string email = trimmed(body_text(*body, "email"));
  // Unlike the name and the address, the password is not trimmed: spaces at its ends count towards
  // the length and must be typed again at sign-in.
  std::string password = body_text(*body, "password");
  if (name.empty() || characters(name) > 120) return refusal_reply(refuse(400, "display_name_invalid"));
  if (email.find('@') == std::string::npos) return refusal_reply(refuse(400, "bad_request", "e-mail address"));
  if (characters(password) < 10 || characters(password) > 256) return refusal_reply(refuse(400, "password_weak"));
  // Held from the look-up of the address until the account is made, so two requests with the same
  // address cannot both find it free.
  std::lock_guard lock(state.mutex);
  if (state.accounts.find_email(email) != nullptr) return refusal_reply(refuse(409, "email_taken"));
  AccountId account = state.accounts.add_account(email, name);
  state.page.passwords[account] = password;
  // The mark stays until /v1/me/email/verify removes it; the session below opens regardless.
  state.page.unverified_email.insert(account);
  OrganizationId org = state.drives.add_organization(name, false);
  Drive& personal = state.drives.add_drive(org, "personal", "My Drive", state.now());
  // The role is what gives the account its drive; upload_folder, too, looks for the account in a
  // drive's roles.
  personal.roles[account] = "owner";
  json::Json device = body->contains("device") ? (*body)["device"] : json::Json::object();
  return json_reply(200, session_answer(open_session(state, account, device, "signup")));
}

json::Json usage(std::int64_t used, const char* scope) {
  return json::Json{{"scope", scope}, {"used", used}, {"limit", -1}, {"warningLevel", 0}};
}

// The organization's upload folder as `account` reaches it: "set" with the
// folder the admins chose, else the root of the caller's personal drive in
// the organization, as "unset" (nothing chosen), "trashed" (the folder is in
// the trash) or "unavailable" (its drive is gone or out of the caller's
// reach). The folder's name is its current one.
Reply upload_folder(State& state, const OrganizationId& org, const AccountId& account) {
  const Drive* personal = nullptr;
  for (const Drive* d : state.drives.reachable(account))
    if (d->organization == org && d->kind == "personal") personal = personal ? personal : d;
  // Someone outside the organization ends here as well, since they reach no personal drive in it.
  // Past this point there is a fallback target for every answer.
  if (personal == nullptr) return refusal_reply(refuse(404, "not_found"));
  // The drive's root is given by the drive's own id, with an empty path and name.
  json::Json target{{"namespaceId", personal->id.to_string()}, {"nodeId", personal->id.to_string()}, {"driveKind", personal->kind},
                    {"driveName", personal->name}, {"path", json::Json::array()}, {"name", ""}};
  auto rec = state.org.orgs.find(org);
  // No record of the organization and a choice cleared to null both count as nothing chosen.
  const json::Json* chosen = rec == state.org.orgs.end() || rec->second.upload_folder.is_null() ? nullptr : &rec->second.upload_folder;
  if (chosen == nullptr) return json_reply(200, json::Json{{"status", "unset"}, {"target", std::move(target)}, {"folder", {{"name", ""}}}});
  // The name as it was when the folder was chosen, used for the answers in which the folder itself
  // cannot be shown.
  std::string name = chosen->value("name", "");
  auto ns = NamespaceId::from_str(chosen->value("namespaceId", ""));
  auto node_id = NodeId::from_str(chosen->value("nodeId", ""));
  const Drive* d = ns ? state.drives.find(*ns) : nullptr;
  // Ids that do not parse end here too. The caller needs a role on the chosen drive, so the same
  // setting can be "set" for one member and "unavailable" for another.
  if (d == nullptr || !node_id || !d->roles.contains(account))
    return json_reply(200, json::Json{{"status", "unavailable"}, {"target", std::move(target)}, {"folder", {{"name", name}}}});
  const Node* n = d->tree.find(*node_id);
  if (n == nullptr || !n->live())
    return json_reply(200, json::Json{{"status", "trashed"}, {"target", std::move(target)}, {"folder", {{"name", name}}}});
  json::Json path = json::Json::array();
  // Climbs from the folder's parent and puts each name in front, so the path reads from the top
  // down. The root has no parent and ends the loop unnamed: for Team/2024/Uploads the path is
  // ["Team", "2024"], and for a folder directly under the root it is empty.
  for (const Node* up = n->parent ? d->tree.find(*n->parent) : nullptr; up != nullptr && up->parent; up = d->tree.find(*up->parent))
    path.insert(path.begin(), up->name);
  json::Json at{{"namespaceId", d->id.to_string()}, {"nodeId", n->id.to_string()}, {"driveKind", d->kind},
                {"driveName", d->name}, {"path", std::move(path)}, {"name", n->name}};
  return json_reply(200, json::Json{{"status", "set"}, {"target", std::move(at)}, {"folder", {{"name", n->name}}}});
}

}  // namespace

void add_page_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  // For calls made without a session. These functions take state.mutex themselves, so the wrapper
  // must not hold it.
  auto post = [&](const char* path, Reply (*fn)(State&, const httplib::Request&)) {
    // fn is captured by value because the handler outlives this function; state is captured by
    // reference and must outlive the server.
    server.Post(path, [&state, fn](const httplib::Request& req, httplib::Response& res) {
      Reply r = fn(state, req);
      res.status = r.status;
      // An empty content type marks a reply without a body, such as a 204.
      if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
    });
  };
  post("/v1/auth/login", login);
  post("/v1/auth/mfa/verify", verify);
  post("/v1/auth/mfa/email", email_code);
  post("/v1/auth/register", reg);

  // For calls that need a session: the lock is taken, the caller authorized, and fn run under that
  // same lock, so what authorize found still holds while fn works. The functions passed in
  // therefore take no lock of their own.
  auto signed_in = [&](Verb verb, const char* path, std::function<Reply(const Principal&, const httplib::Request&)> fn) {
    auto serve = [&state, fn](const httplib::Request& req, httplib::Response& res) {
      Reply r;
      {
        std::unique_lock lock(state.mutex);
        auto who = authorize(state, req);
        r = who ? fn(*who, req) : refusal_reply(who.refusal());
      }
      // The reply is a copy of its own by now, so it is written after the lock is released.
      res.status = r.status;
      if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
    };
    // Only Get is told apart; another verb would be registered as POST.
    if (verb == Verb::Get) server.Get(path, serve);
    else server.Post(path, serve);
  };

  signed_in(Verb::Post, "/v1/auth/logout", [&state](const Principal& who, const httplib::Request&) {
    state.accounts.end_sessions(who.device);
    return empty_reply(204);
  });
  // Open to callers without a session, so it does not go through signed_in: a failed authorization
  // is no refusal here but just means passkeys are reported as false.
  server.Get("/v1/auth/features", [&state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    bool passkeys = who && state.settings.passkeys_feature.count(who->account) != 0;
    res.set_content(json::Json{{"signup", "open"}, {"passkeys", passkeys}}.dump(), "application/json");
  });
  // Confirms the password, and the code if the account has second-step methods, without changing
  // any state or issuing a token. The code is compared as sent, without the trimming that the
  // sign-in's second step does.
  signed_in(Verb::Post, "/v1/me/reauth", [&state](const Principal& who, const httplib::Request& req) {
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    auto pw = state.page.passwords.find(who.account);
    if (pw == state.page.passwords.end() || pw->second != body_text(*body, "currentPassword"))
      return refusal_reply(refuse(403, "current_password_invalid"));
    auto methods = state.page.mfa_methods.find(who.account);
    if (methods != state.page.mfa_methods.end() && !methods->second.empty() && body_text(*body, "mfaCode") != PageModel::kCode)
      return refusal_reply(refuse(400, "code_invalid"));
    return empty_reply(204);
  });
  signed_in(Verb::Post, "/v1/me/email/code", [](const Principal&, const httplib::Request&) { return empty_reply(204); });
  signed_in(Verb::Post, "/v1/me/email/verify", [&state](const Principal& who, const httplib::Request& req) {
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    if (trimmed(body_text(*body, "code")) != PageModel::kCode) return refusal_reply(refuse(400, "code_invalid"));
    // Erasing an account that is no longer marked does nothing, so verifying twice gives the same
    // answer.
    state.page.unverified_email.erase(who.account);
    const Account* a = state.accounts.account(who.account);
    return json_reply(200, json::Json{{"id", a->id.to_string()}, {"email", a->email}, {"emailVerified", true},
                                      {"displayName", a->name}, {"name", a->name}});
  });
  signed_in(Verb::Post, "/v1/me/activity", [](const Principal&, const httplib::Request&) { return empty_reply(204); });
  signed_in(Verb::Get, "/v1/plans", [](const Principal&, const httplib::Request&) {
    json::Json plans = json::Json::array();
    // The LL is needed: 5 << 30 is 5,368,709,120, which does not fit a 32-bit int.
    plans.push_back({{"id", "free"}, {"storageBytes", 5LL << 30}, {"seats", 1}});
    plans.push_back({{"id", "business"}, {"storageBytes", 1LL << 40}, {"seats", 300}});
    return json_reply(200, json::Json{{"plans", plans}});
  });
  server.Get(R"(/v1/organizations/([^/]+)/upload-folder)", [&state](const httplib::Request& req, httplib::Response& res) {
    // Stays the answer when the caller is authorized but the organization's id does not parse.
    Reply r = refusal_reply(refuse(404, "not_found"));
    {
      std::lock_guard lock(state.mutex);
      auto who = authorize(state, req);
      auto org = OrganizationId::from_str(std::string(req.matches[1]));
      if (!who) r = refusal_reply(who.refusal());
      else if (org) r = upload_folder(state, *org, who->account);
    }
    res.status = r.status;
    res.set_content(r.body, r.content_type.c_str());
  });
  // Registers two routes: ".../usage" adds up the drives of the organization that the caller
  // reaches, ".../usage/me" only the personal ones. With 10 bytes in a personal drive and 30 in a
  // team drive they answer 40 and 10.
  for (bool me : {false, true}) {
    std::string pattern = std::string(R"(/v1/organizations/([^/]+)/usage)") + (me ? "/me" : "");
    server.Get(pattern, [&state, me](const httplib::Request& req, httplib::Response& res) {
      Reply r;
      {
        std::lock_guard lock(state.mutex);
        auto who = authorize(state, req);
        auto org = OrganizationId::from_str(std::string(req.matches[1]));
        std::int64_t used = 0;
        bool member = false;
        if (who && org) {
          for (const Drive* d : state.drives.reachable(who->account)) {
            if (d->organization != *org) continue;
            // Reaching any drive of the organization counts as belonging to it. Kept apart from
            // the sum, so a member with nothing stored gets 200 with 0 and an outsider 404.
            member = true;
            if (!me || d->kind == "personal") used += stored_bytes(*d);
          }
        }
        if (!who) r = refusal_reply(who.refusal());
        else if (!member) r = refusal_reply(refuse(404, "not_found"));
        else r = json_reply(200, usage(used, me ? "member" : "organization"));
      }
      res.status = r.status;
      res.set_content(r.body, r.content_type.c_str());
    });
  }
}

}  // namespace drive::fake
