// The e-mail change (a new address, its code, confirmation, cancellation)
// and the one-shot links the service mails: undoing a change, revoking a
// sign-in an alert told of. Both links work once (410 "email_undo_invalid",
// 410 "sign_in_alert_invalid") and need no session; undoing a change ends
// every session of the account, revoking an alert ends the sessions of the
// device that signed in. A new address must look like one and be free (400
// "email_invalid", 409 "email_taken").
//
// Controls (with --control):
//   POST /__control/sign-in-alert {accountId} -> {token} for the last sign-in
//   POST /__control/email-undo {accountId} -> {token} of the last change
#include <mutex>
#include <regex>

#include "account_routes.h"
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

bool looks_like_email(const std::string& text) {
  static const std::regex shape(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
  return std::regex_match(text, shape);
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

// The code is "sent" again while a change is pending.
Reply resend_email_code(State& state, const httplib::Request&, const Principal& who) {
  if (state.settings.pending_email.count(who.account) == 0) return refusal_reply(refuse(409, "no_email_change", "no change is pending"));
  return empty_reply(204);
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

Reply cancel_email_change(State& state, const httplib::Request&, const Principal& who) {
  state.settings.pending_email.erase(who.account);
  return empty_reply(204);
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

// A link's route: no session, the state lock held while `fn` runs.
httplib::Server::Handler by_link(State& state, std::function<Reply(State&, const httplib::Request&)> fn) {
  return [&state, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      std::lock_guard lock(state.mutex);
      r = fn(state, req);
    }
    send(res, r);
  };
}

}  // namespace

void add_email_change_routes(httplib::Server& server, State& state) {
  server.Post("/v1/me/email/change", for_account(state, change_email));
  server.Post("/v1/me/email/change/code", for_account(state, resend_email_code));
  server.Post("/v1/me/email/change/confirm", for_account(state, confirm_email));
  server.Delete("/v1/me/email/change", for_account(state, cancel_email_change));
  server.Post("/v1/auth/email/undo", by_link(state, undo_email));
  server.Post("/v1/auth/sign-in-alerts/revoke", by_link(state, revoke_sign_in));
}

void add_email_link_controls(httplib::Server& server, State& state) {
  account_control(server, state, "sign-in-alert", [](State& st, const AccountId& account, const json::Json&) {
    for (auto it = st.page.sign_ins.rbegin(); it != st.page.sign_ins.rend(); ++it) {
      if (it->account != account) continue;
      std::string token = random_token("alert_");
      st.settings.alert_tokens[token] = AlertedSignIn{account, it->device};
      return json::Json{{"token", token}};
    }
    return json::Json{{"token", nullptr}};
  });
  account_control(server, state, "email-undo", [](State& st, const AccountId& account, const json::Json&) {
    for (const auto& [token, undo] : st.settings.undo_tokens)
      if (undo.account == account) return json::Json{{"token", token}};
    return json::Json{{"token", nullptr}};
  });
}

}  // namespace drive::fake
