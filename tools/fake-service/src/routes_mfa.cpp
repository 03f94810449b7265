// Two-step verification: the methods (an authenticator app, e-mailed
// codes), recovery codes (ten "xxxxx-xxxxx" codes, each working once) and
// turning it off with a code. Every code the service "sends" is
// PageModel::kCode.
#include <algorithm>
#include <cctype>

#include "account_routes.h"
#include "tokens.h"

namespace drive::fake {

// Brings a typed code to one form by dropping spaces and hyphens and lowering letters:
// "AB3DE-9fgh1" becomes "ab3de9fgh1". The cast to unsigned char is needed because tolower is
// undefined for negative char values.
std::string bare_code(const std::string& code) {
  std::string out;
  for (char c : code)
    if (c != ' ' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// Returns a reference, so changes reach the state; an account seen for the first time gets an
// empty list, which means verification is off.
std::vector<std::string>& methods_of(State& state, const AccountId& account) { return state.page.mfa_methods[account]; }

// "enabled" is derived from the method list and has no flag of its own, so the two cannot
// disagree.
json::Json mfa_body(State& state, const AccountId& account) {
  const auto& methods = methods_of(state, account);
  return json::Json{{"enabled", !methods.empty()},
                    {"methods", methods},
                    {"recoveryCodesLeft", state.settings.recovery_codes[account].size()}};
}

std::vector<std::string> new_recovery_codes() {
  std::vector<std::string> codes;
  for (int i = 0; i < 10; ++i) {
    // The first ten letters and digits of a random token, in lower case, make one code:
    // "Ab3_dE-9fGh1k" gives "ab3de-9fgh1". A token with fewer than ten is filled up with zeros, so
    // both halves have five characters.
    std::string raw = random_token("");
    std::string digits;
    for (char c : raw)
      if (std::isalnum(static_cast<unsigned char>(c)) && digits.size() < 10) digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (digits.size() < 10) digits += '0';
    codes.push_back(digits.substr(0, 5) + "-" + digits.substr(5, 5));
  }
  return codes;
}

// A second-step code or an unused recovery code (which is then spent).
bool take_code(State& state, const AccountId& account, const std::string& code) {
  // The fixed code is tried first, so using it does not spend a recovery code.
  if (bare_code(code) == PageModel::kCode) return true;
  auto& codes = state.settings.recovery_codes[account];
  // Both sides go through bare_code, so a recovery code matches with or without its hyphen and in
  // either letter case.
  auto it = std::find_if(codes.begin(), codes.end(), [&](const std::string& c) { return bare_code(c) == bare_code(code); });
  if (it == codes.end()) return false;
  codes.erase(it);
  return true;
}

Reply mfa(State& state, const httplib::Request&, const Principal& who) { return json_reply(200, mfa_body(state, who.account)); }

// Hands out the authenticator secret, to be confirmed with a code.
Reply start_totp(State& state, const httplib::Request&, const Principal& who) {
  std::string secret = "JBFHX9CSUMMI2IFV";
  // The entry marks that setup was started, which confirm_totp requires. Asking again overwrites
  // it.
  state.settings.totp_pending[who.account] = secret;
  const Account* a = state.accounts.account(who.account);
  return json_reply(200, json::Json{{"secret", secret}, {"otpauthUri", "otpauth://totp/Ulo%20Drive:" + a->email + "?secret=" + secret + "&issuer=Ulo%20Drive"}});
}

Reply confirm_totp(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // erase checks for a started setup and ends it in one step, so a second confirmation needs a new
  // start.
  if (state.settings.totp_pending.erase(who.account) == 0) return refusal_reply(refuse(409, "totp_not_started", "ask for a secret first"));
  if (bare_code(body_text(*body, "code")) != PageModel::kCode) {
    // Puts an entry back so the user can retry after a wrong code without asking for a new secret;
    // confirm_totp looks at its presence, not its text.
    state.settings.totp_pending[who.account] = "again";
    return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  }
  auto& methods = methods_of(state, who.account);
  // Setting the app up again must not list "totp" twice.
  if (std::find(methods.begin(), methods.end(), "totp") == methods.end()) methods.push_back("totp");
  json::Json out = mfa_body(state, who.account);
  auto& codes = state.settings.recovery_codes[who.account];
  // Codes are made when none are left and shown in this answer; existing ones are kept and not
  // shown. The body was built before this, so its count of 0 has to be overwritten with 10.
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
  // Read by value: an iterator into the body trips GCC's null-dereference check here.
  const json::Json on = body->value("enabled", json::Json());
  // A missing "enabled" arrives as null and is refused here like any other value that is not a
  // boolean.
  if (!on.is_boolean()) return refusal_reply(refuse(400, "validation_failed", "enabled is true or false"));
  auto& methods = methods_of(state, who.account);
  auto at = std::find(methods.begin(), methods.end(), "email");
  // push_back may invalidate "at", but the next line tests the wanted value first and so does not
  // use the iterator after an insertion.
  if (on.get<bool>() && at == methods.end()) methods.push_back("email");
  if (!on.get<bool>() && at != methods.end()) methods.erase(at);
  // Recovery codes go with the last method. With "totp" still on, turning e-mail off keeps them.
  if (methods.empty()) state.settings.recovery_codes.erase(who.account);
  return json_reply(200, mfa_body(state, who.account));
}

Reply renew_recovery_codes(State& state, const httplib::Request&, const Principal& who) {
  if (methods_of(state, who.account).empty()) return refusal_reply(refuse(409, "mfa_not_enabled", "two-step verification is off"));
  auto& codes = state.settings.recovery_codes[who.account];
  // Replaces the whole list, so the earlier codes stop working. The body is built afterwards and
  // already counts the new ten.
  codes = new_recovery_codes();
  json::Json out = mfa_body(state, who.account);
  out["recoveryCodes"] = codes;
  return json_reply(200, out);
}

Reply disable_mfa(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Tested before take_code, so a recovery code is not spent when there is nothing to turn off.
  if (methods_of(state, who.account).empty()) return refusal_reply(refuse(409, "mfa_not_enabled", "two-step verification is off"));
  if (!take_code(state, who.account, body_text(*body, "code"))) return refusal_reply(refuse(400, "code_invalid", "wrong code"));
  methods_of(state, who.account).clear();
  // The old codes must not carry over: confirm_totp makes new ones just when the list is empty.
  state.settings.recovery_codes.erase(who.account);
  return json_reply(200, mfa_body(state, who.account));
}

// A code "sent" by e-mail for the second step.
Reply send_mfa_code(State&, const httplib::Request&, const Principal&) { return empty_reply(204); }

}  // namespace

// for_account supplies each handler with the state, the request and the caller's Principal, so the
// handlers do no sign-in check themselves.
void add_mfa_routes(httplib::Server& server, State& state) {
  server.Get("/v1/me/mfa", for_account(state, mfa));
  server.Post("/v1/me/mfa/totp", for_account(state, start_totp));
  server.Post("/v1/me/mfa/totp/confirm", for_account(state, confirm_totp));
  server.Put("/v1/me/mfa/email", for_account(state, set_email_method));
  server.Post("/v1/me/mfa/recovery-codes", for_account(state, renew_recovery_codes));
  server.Post("/v1/me/mfa/disable", for_account(state, disable_mfa));
  server.Post("/v1/me/mfa/code", for_account(state, send_mfa_code));
}

}  // namespace drive::fake
