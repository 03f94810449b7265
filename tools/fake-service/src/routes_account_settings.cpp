// The account sections of settings and the e-mailed links that act on an
// account: the e-mail change (code, confirmation, cancellation, and its undo
// link), two-step verification, the passkey list, privacy, link defaults
// and sign-in alerts with their revoke link; and an organization's
// subscription with its invoices.
//
// Choices of this service: every code it "sends" is PageModel::kCode; a new
// address must look like one and be free (400 "email_invalid", 409
// "email_taken"); the undo and revoke links work once (410
// "email_undo_invalid", 410 "sign_in_alert_invalid"); undoing a change ends
// every session of the account, revoking an alert ends the sessions of the
// device that signed in; recovery codes are ten "xxxxx-xxxxx" codes and each
// works once; passkeys answer 404 "feature_disabled" while the feature is
// off (the feature is set per account by the control below); link expiry days are 0, 1, 7 or 30; plans are "team" and "business",
// seats 1 to 300 and at least the members; only an owner or a "billing"
// member changes the subscription (403 "billing_role_required"); every
// change adds a paid invoice.
//
// Controls (with --control):
//   POST /__control/sign-in-alert {accountId} -> {token} for the last sign-in
//   POST /__control/email-undo {accountId} -> {token} of the last change
//   POST /__control/passkeys {accountId, names, feature?} -> {items}; the
//        feature is on for that account (GET /v1/auth/features with its
//        bearer token) unless feature is false
#include <algorithm>
#include <regex>

#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

const char* const kEmailVisibility[] = {"everyone", "organization", "nobody"};

bool looks_like_email(const std::string& text) {
  static const std::regex shape(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
  return std::regex_match(text, shape);
}

std::vector<std::string>& methods_of(State& state, const AccountId& account) { return state.page.mfa_methods[account]; }

json::Json mfa_body(State& state, const AccountId& account) {
  const auto& methods = methods_of(state, account);
  return json::Json{{"enabled", !methods.empty()},
                    {"methods", methods},
                    {"recoveryCodesLeft", state.settings.recovery_codes[account].size()}};
}

std::vector<std::string> new_recovery_codes() {
  std::vector<std::string> codes;
  for (int i = 0; i < 10; ++i) {
    std::string raw = random_token("");
    std::string digits;
    for (char c : raw)
      if (std::isalnum(static_cast<unsigned char>(c)) && digits.size() < 10) digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (digits.size() < 10) digits += '0';
    codes.push_back(digits.substr(0, 5) + "-" + digits.substr(5, 5));
  }
  return codes;
}

std::string bare_code(const std::string& code) {
  std::string out;
  for (char c : code)
    if (c != ' ' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A second-step code or an unused recovery code (which is then spent).
bool take_code(State& state, const AccountId& account, const std::string& code) {
  if (bare_code(code) == PageModel::kCode) return true;
  auto& codes = state.settings.recovery_codes[account];
  auto it = std::find_if(codes.begin(), codes.end(), [&](const std::string& c) { return bare_code(c) == bare_code(code); });
  if (it == codes.end()) return false;
  codes.erase(it);
  return true;
}

Reply change_email(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string email = trimmed(body_text(*body, "email"));
  if (!looks_like_email(email)) return refusal_reply(refuse(400, "email_invalid", "not an e-mail address"));
  const Account* holder = state.accounts.find_email(email);
  if (holder != nullptr) return refusal_reply(refuse(409, "email_taken", "the address has an account"));
  state.settings.pending_email[who.account] = email;
  return json_reply(200, me_body(state, who.account));
}

Reply confirm_email(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto pending = state.settings.pending_email.find(who.account);
  if (pending == state.settings.pending_email.end()) return refusal_reply(refuse(409, "no_email_change", "no change is pending"));
  if (bare_code(body_text(*body, "code")) != PageModel::kCode) return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  if (state.accounts.find_email(pending->second) != nullptr) return refusal_reply(refuse(409, "email_taken", "the address has an account"));
  Account* account = state.accounts.account(who.account);
  state.settings.undo_tokens[random_token("undo_")] = UndoEmail{who.account, account->email};
  account->email = pending->second;
  state.settings.pending_email.erase(pending);
  return json_reply(200, me_body(state, who.account));
}

Reply undo_email(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto it = state.settings.undo_tokens.find(body_text(*body, "token"));
  if (it == state.settings.undo_tokens.end()) return refusal_reply(refuse(410, "email_undo_invalid", "unknown or used link"));
  UndoEmail undo = it->second;
  state.settings.undo_tokens.erase(it);
  state.accounts.account(undo.account)->email = undo.previous;
  state.settings.pending_email.erase(undo.account);
  state.accounts.expire_access(undo.account, state.now());
  return empty_reply(204);
}

Reply revoke_sign_in(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto it = state.settings.alert_tokens.find(body_text(*body, "token"));
  if (it == state.settings.alert_tokens.end()) return refusal_reply(refuse(410, "sign_in_alert_invalid", "unknown or used link"));
  state.accounts.end_sessions(it->second.device);
  state.settings.alert_tokens.erase(it);
  return empty_reply(204);
}

Reply confirm_totp(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  if (state.settings.totp_pending.erase(who.account) == 0) return refusal_reply(refuse(409, "totp_not_started", "ask for a secret first"));
  if (bare_code(body_text(*body, "code")) != PageModel::kCode) {
    state.settings.totp_pending[who.account] = "again";
    return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  }
  auto& methods = methods_of(state, who.account);
  if (std::find(methods.begin(), methods.end(), "totp") == methods.end()) methods.push_back("totp");
  json::Json out = mfa_body(state, who.account);
  auto& codes = state.settings.recovery_codes[who.account];
  if (codes.empty()) {
    codes = new_recovery_codes();
    out["recoveryCodes"] = codes;
    out["recoveryCodesLeft"] = codes.size();
  }
  return json_reply(200, out);
}

Reply set_email_method(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto on = body->find("enabled");
  if (on == body->end() || !on->is_boolean()) return refusal_reply(refuse(400, "validation_failed", "enabled is true or false"));
  auto& methods = methods_of(state, who.account);
  auto at = std::find(methods.begin(), methods.end(), "email");
  if (on->get<bool>() && at == methods.end()) methods.push_back("email");
  if (!on->get<bool>() && at != methods.end()) methods.erase(at);
  if (methods.empty()) state.settings.recovery_codes.erase(who.account);
  return json_reply(200, mfa_body(state, who.account));
}

Reply renew_recovery_codes(State& state, const Principal& who) {
  if (methods_of(state, who.account).empty()) return refusal_reply(refuse(409, "mfa_not_enabled", "two-step verification is off"));
  auto& codes = state.settings.recovery_codes[who.account];
  codes = new_recovery_codes();
  json::Json out = mfa_body(state, who.account);
  out["recoveryCodes"] = codes;
  return json_reply(200, out);
}

Reply disable_mfa(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  if (methods_of(state, who.account).empty()) return refusal_reply(refuse(409, "mfa_not_enabled", "two-step verification is off"));
  if (!take_code(state, who.account, body_text(*body, "code"))) return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  methods_of(state, who.account).clear();
  state.settings.recovery_codes.erase(who.account);
  return json_reply(200, mfa_body(state, who.account));
}

json::Json passkey_body(const Passkey& p) {
  return json::Json{{"id", p.id}, {"name", p.name}, {"createdAt", time::rfc3339(p.created_ms)}};
}

Outcome<std::vector<Passkey>*> passkeys_of(State& state, const AccountId& account) {
  if (state.settings.passkeys_feature.count(account) == 0) return refuse(404, "feature_disabled", "passkeys are off");
  return &state.settings.passkeys[account];
}

Reply list_passkeys(State& state, const Principal& who) {
  auto keys = passkeys_of(state, who.account);
  if (!keys) return refusal_reply(keys.refusal());
  json::Json items = json::Json::array();
  for (const Passkey& p : **keys) items.push_back(passkey_body(p));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply change_passkey(State& state, const httplib::Request& req, const Principal& who, bool remove) {
  auto keys = passkeys_of(state, who.account);
  if (!keys) return refusal_reply(keys.refusal());
  auto& list = **keys;
  auto it = std::find_if(list.begin(), list.end(), [&](const Passkey& p) { return p.id == std::string(req.matches[1]); });
  if (it == list.end()) return refusal_reply(refuse(404, "not_found", "no such passkey"));
  if (remove) {
    list.erase(it);
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string name = trimmed(body_text(*body, "name"));
  if (characters(name) < 1 || characters(name) > 64) return refusal_reply(refuse(400, "validation_failed", "1 to 64 characters"));
  it->name = name;
  return json_reply(200, passkey_body(*it));
}

Reply put_privacy(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto found = body->find("discoverable");
  std::string visibility = body_text(*body, "emailVisibility");
  bool known = std::find(std::begin(kEmailVisibility), std::end(kEmailVisibility), visibility) != std::end(kEmailVisibility);
  if (found == body->end() || !found->is_boolean() || !known)
    return refusal_reply(refuse(400, "validation_failed", "discoverable is true or false; emailVisibility everyone, organization or nobody"));
  json::Json privacy{{"discoverable", found->get<bool>()}, {"emailVisibility", visibility}};
  state.settings.privacy[who.account] = privacy;
  return json_reply(200, privacy);
}

// Billing.

std::int64_t seat_price(const std::string& plan) {
  return plan == "business" ? AccountSettings::kBusinessSeatPriceCents : AccountSettings::kSeatPriceCents;
}

json::Json billing_body(State& state, const Membership& ms) {
  const Subscription& sub = state.settings.subscriptions[ms.id];
  return json::Json{{"planId", sub.plan},
                    {"seats", {{"used", ms.org->members.size()}, {"limit", sub.seats}}},
                    {"usage", {{"bytes", 0}, {"limit", OrgModel::kPlanMaxBytes}}},
                    {"subscription",
                     {{"status", "active"},
                      {"cancelAtPeriodEnd", sub.cancel_at_period_end},
                      {"amount", seat_price(sub.plan) * sub.seats},
                      {"currency", "USD"},
                      {"renewsAt", time::rfc3339(state.now() + 30LL * 24 * 3600 * 1000)}}}};
}

Outcome<Done> pays(const Membership& ms) {
  if (ms.me->role != "owner" && ms.me->role != "billing") return refuse(403, "billing_role_required", "owner or billing only");
  return Done{};
}

// The plan and seats a preview or change asks for, checked.
Outcome<std::pair<std::string, int>> wanted_plan(const httplib::Request& req, const Membership& ms) {
  auto body = json_body(req);
  if (!body) return body.refusal();
  std::string plan = body_text(*body, "planId");
  if (plan != "team" && plan != "business") return refuse(400, "plan_invalid", "team or business");
  auto seats = body->find("seats");
  if (seats == body->end() || !seats->is_number_integer()) return refuse(400, "validation_failed", "seats is a whole number");
  int n = seats->get<int>();
  if (n < 1 || n > 300) return refuse(400, "seats_invalid", "1 to 300 seats");
  if (static_cast<std::size_t>(n) < ms.org->members.size()) return refuse(409, "seats_below_members", "fewer seats than members");
  return std::pair{plan, n};
}

Reply preview(State& state, const httplib::Request& req, const Membership& ms) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  auto want = wanted_plan(req, ms);
  if (!want) return refusal_reply(want.refusal());
  const Subscription& sub = state.settings.subscriptions[ms.id];
  std::int64_t next = seat_price(want->first) * want->second;
  std::int64_t now_due = std::max<std::int64_t>(0, next - seat_price(sub.plan) * sub.seats) / 2;
  return json_reply(200, json::Json{{"planId", want->first}, {"seats", want->second}, {"amountDue", now_due},
                                    {"nextAmount", next}, {"currency", "USD"}});
}

Reply change_plan(State& state, const httplib::Request& req, const Membership& ms) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  auto want = wanted_plan(req, ms);
  if (!want) return refusal_reply(want.refusal());
  Subscription& sub = state.settings.subscriptions[ms.id];
  sub.plan = want->first;
  sub.seats = want->second;
  sub.cancel_at_period_end = false;
  std::string number = "INV-" + std::to_string(1001 + sub.invoices.size());
  sub.invoices.push_back(Invoice{NodeId().to_string(), number, seat_price(sub.plan) * sub.seats, state.now()});
  return json_reply(200, billing_body(state, ms));
}

Reply set_cancel(State& state, const Membership& ms, bool cancel) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  Subscription& sub = state.settings.subscriptions[ms.id];
  if (sub.cancel_at_period_end == cancel)
    return refusal_reply(refuse(409, cancel ? "subscription_canceled" : "subscription_active", "nothing to change"));
  sub.cancel_at_period_end = cancel;
  return json_reply(200, billing_body(state, ms));
}

json::Json invoice_body(const Invoice& i) {
  return json::Json{{"id", i.id}, {"number", i.number}, {"amount", i.amount}, {"currency", "USD"},
                    {"status", "paid"}, {"issuedAt", time::rfc3339(i.issued_ms)}};
}

Reply invoices(State& state, const Membership& ms) {
  json::Json items = json::Json::array();
  const auto& list = state.settings.subscriptions[ms.id].invoices;
  for (auto it = list.rbegin(); it != list.rend(); ++it) items.push_back(invoice_body(*it));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply invoice_pdf(State& state, const httplib::Request& req, const Membership& ms) {
  const auto& list = state.settings.subscriptions[ms.id].invoices;
  auto it = std::find_if(list.begin(), list.end(), [&](const Invoice& i) { return i.id == std::string(req.matches[2]); });
  if (it == list.end()) return refusal_reply(refuse(404, "not_found", "no such invoice"));
  Reply r;
  r.status = 200;
  r.content_type = "application/pdf";
  r.body = "%PDF-1.4\n% " + it->number + "\n%%EOF\n";
  return r;
}

// Controls.

using Control = std::function<json::Json(State&, const AccountId&, const json::Json&)>;

void add_controls(httplib::Server& server, State& state) {
  auto post = [&](const std::string& path, Control fn) {
    server.Post("/__control/" + path, [&state, fn](const httplib::Request& req, httplib::Response& res) {
      auto body = json_body(req);
      auto account = AccountId::from_str(body ? body_text(*body, "accountId") : std::string());
      std::lock_guard lock(state.mutex);
      if (!account || state.accounts.account(*account) == nullptr) {
        res.status = 400;
        return;
      }
      res.set_content(fn(state, *account, *body).dump(), "application/json");
    });
  };
  post("sign-in-alert", [](State& st, const AccountId& account, const json::Json&) {
    for (auto it = st.page.sign_ins.rbegin(); it != st.page.sign_ins.rend(); ++it) {
      if (it->account != account) continue;
      std::string token = random_token("alert_");
      st.settings.alert_tokens[token] = AlertedSignIn{account, it->device};
      return json::Json{{"token", token}};
    }
    return json::Json{{"token", nullptr}};
  });
  post("email-undo", [](State& st, const AccountId& account, const json::Json&) {
    for (const auto& [token, undo] : st.settings.undo_tokens)
      if (undo.account == account) return json::Json{{"token", token}};
    return json::Json{{"token", nullptr}};
  });
  post("passkeys", [](State& st, const AccountId& account, const json::Json& b) {
    if (b.value("feature", true)) st.settings.passkeys_feature.insert(account);
    else st.settings.passkeys_feature.erase(account);
    auto& list = st.settings.passkeys[account];
    for (const auto& name : b.value("names", json::Json::array()))
      list.push_back(Passkey{NodeId().to_string(), name.get<std::string>(), st.now()});
    json::Json items = json::Json::array();
    for (const Passkey& p : list) items.push_back(passkey_body(p));
    return json::Json{{"items", std::move(items)}};
  });
}

}  // namespace

json::Json sharing_defaults(const State& state, const AccountId& account) {
  auto it = state.settings.sharing_defaults.find(account);
  return it != state.settings.sharing_defaults.end() ? it->second : json::Json{{"linkPermission", "view"}, {"linkExpiryDays", 0}};
}

json::Json file_preferences(const State& state, const AccountId& account) {
  auto it = state.settings.file_preferences.find(account);
  return it != state.settings.file_preferences.end() ? it->second : json::Json{{"view", "grid"}, {"sort", "name"}, {"order", "asc"}};
}

json::Json privacy_of(const State& state, const AccountId& account) {
  auto it = state.settings.privacy.find(account);
  return it != state.settings.privacy.end() ? it->second : json::Json{{"discoverable", true}, {"emailVisibility", "organization"}};
}

bool sign_in_alerts(const State& state, const AccountId& account) {
  auto it = state.settings.sign_in_alerts.find(account);
  return it == state.settings.sign_in_alerts.end() || it->second;
}

json::Json pending_email(const State& state, const AccountId& account) {
  auto it = state.settings.pending_email.find(account);
  return it != state.settings.pending_email.end() ? json::Json(it->second) : json::Json(nullptr);
}

Outcome<json::Json> checked_sharing_defaults(const json::Json& value) {
  if (!value.is_object()) return refuse(400, "validation_failed", "sharingDefaults is an object");
  std::string permission = value.value("linkPermission", "");
  auto days = value.find("linkExpiryDays");
  if (permission != "view" && permission != "edit") return refuse(400, "validation_failed", "linkPermission is view or edit");
  if (days == value.end() || !days->is_number_integer()) return refuse(400, "validation_failed", "linkExpiryDays is 0, 1, 7 or 30");
  int d = days->get<int>();
  if (d != 0 && d != 1 && d != 7 && d != 30) return refuse(400, "validation_failed", "linkExpiryDays is 0, 1, 7 or 30");
  return json::Json{{"linkPermission", permission}, {"linkExpiryDays", d}};
}

Outcome<json::Json> checked_file_preferences(const json::Json& value, json::Json held) {
  if (!value.is_object()) return refuse(400, "bad_request", "filePreferences is an object");
  const std::pair<const char*, std::vector<std::string>> members[] = {
      {"view", {"grid", "list"}}, {"sort", {"name", "modified", "size"}}, {"order", {"asc", "desc"}}};
  for (const auto& [key, allowed] : members) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (!it->is_string() || std::find(allowed.begin(), allowed.end(), it->get<std::string>()) == allowed.end())
      return refuse(400, "bad_request", std::string("filePreferences.") + key + " is not one of its values");
    held[key] = *it;
  }
  return held;
}

void add_account_settings_routes(httplib::Server& server, Context& ctx, bool control) {
  State& state = ctx.state;
  using MeFn = std::function<Reply(const httplib::Request&, const Principal&)>;
  auto me = [&state](MeFn fn) { return serve_authorized(state, std::move(fn)); };
  auto in_org = [&state](std::function<Reply(const httplib::Request&, const Membership&)> fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) {
      auto ms = membership(state, req, who);
      return ms ? fn(req, *ms) : refusal_reply(ms.refusal());
    });
  };
  auto open = [&state](std::function<Reply(const httplib::Request&)> fn) {
    return [&state, fn](const httplib::Request& req, httplib::Response& res) {
      Reply r;
      {
        std::lock_guard lock(state.mutex);
        r = fn(req);
      }
      res.status = r.status;
      if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
    };
  };
  auto done = [](int status) { return [status](const httplib::Request&, const Principal&) { return empty_reply(status); }; };

  server.Post("/v1/me/email/change", me([&state](const httplib::Request& req, const Principal& who) { return change_email(state, req, who); }));
  server.Post("/v1/me/email/change/code", me([&state](const httplib::Request&, const Principal& who) {
    if (state.settings.pending_email.count(who.account) == 0) return refusal_reply(refuse(409, "no_email_change", "no change is pending"));
    return empty_reply(204);
  }));
  server.Post("/v1/me/email/change/confirm", me([&state](const httplib::Request& req, const Principal& who) { return confirm_email(state, req, who); }));
  server.Delete("/v1/me/email/change", me([&state](const httplib::Request&, const Principal& who) {
    state.settings.pending_email.erase(who.account);
    return empty_reply(204);
  }));
  server.Post("/v1/auth/email/undo", open([&state](const httplib::Request& req) { return undo_email(state, req); }));
  server.Post("/v1/auth/sign-in-alerts/revoke", open([&state](const httplib::Request& req) { return revoke_sign_in(state, req); }));

  server.Get("/v1/me/mfa", me([&state](const httplib::Request&, const Principal& who) { return json_reply(200, mfa_body(state, who.account)); }));
  server.Post("/v1/me/mfa/totp", me([&state](const httplib::Request&, const Principal& who) {
    std::string secret = "JBSWY3DPEHPK3PXP";
    state.settings.totp_pending[who.account] = secret;
    const Account* a = state.accounts.account(who.account);
    return json_reply(200, json::Json{{"secret", secret}, {"otpauthUri", "otpauth://totp/Ulo%20Drive:" + a->email + "?secret=" + secret + "&issuer=Ulo%20Drive"}});
  }));
  server.Post("/v1/me/mfa/totp/confirm", me([&state](const httplib::Request& req, const Principal& who) { return confirm_totp(state, req, who); }));
  server.Put("/v1/me/mfa/email", me([&state](const httplib::Request& req, const Principal& who) { return set_email_method(state, req, who); }));
  server.Post("/v1/me/mfa/recovery-codes", me([&state](const httplib::Request&, const Principal& who) { return renew_recovery_codes(state, who); }));
  server.Post("/v1/me/mfa/disable", me([&state](const httplib::Request& req, const Principal& who) { return disable_mfa(state, req, who); }));
  server.Post("/v1/me/mfa/code", me(done(204)));

  server.Get("/v1/me/passkeys", me([&state](const httplib::Request&, const Principal& who) { return list_passkeys(state, who); }));
  server.Patch(R"(/v1/me/passkeys/([^/]+))", me([&state](const httplib::Request& req, const Principal& who) { return change_passkey(state, req, who, false); }));
  server.Delete(R"(/v1/me/passkeys/([^/]+))", me([&state](const httplib::Request& req, const Principal& who) { return change_passkey(state, req, who, true); }));
  server.Put("/v1/me/privacy", me([&state](const httplib::Request& req, const Principal& who) { return put_privacy(state, req, who); }));

  const std::string org = R"(/v1/organizations/([^/]+))";
  server.Get(org + "/billing", in_org([&state](const httplib::Request&, const Membership& ms) { return json_reply(200, billing_body(state, ms)); }));
  server.Get(org + "/invoices", in_org([&state](const httplib::Request&, const Membership& ms) { return invoices(state, ms); }));
  server.Get(org + R"(/invoices/([^/]+)/pdf)", in_org([&state](const httplib::Request& req, const Membership& ms) { return invoice_pdf(state, req, ms); }));
  server.Post(org + "/subscription/preview", in_org([&state](const httplib::Request& req, const Membership& ms) { return preview(state, req, ms); }));
  server.Patch(org + "/subscription", in_org([&state](const httplib::Request& req, const Membership& ms) { return change_plan(state, req, ms); }));
  server.Post(org + "/subscription/cancel", in_org([&state](const httplib::Request&, const Membership& ms) { return set_cancel(state, ms, true); }));
  server.Post(org + "/subscription/resume", in_org([&state](const httplib::Request&, const Membership& ms) { return set_cancel(state, ms, false); }));
  server.Post(org + "/subscription/portal", in_org([&state](const httplib::Request&, const Membership& ms) {
    if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
    return json_reply(200, json::Json{{"url", state.base_url + "/billing-portal/" + ms.id.to_string()}});
  }));
  if (control) add_controls(server, state);
}

}  // namespace drive::fake
