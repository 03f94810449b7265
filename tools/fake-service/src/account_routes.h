// What the account sections of settings share among their files: the
// e-mail change and the mailed links (routes_email_change.cpp), two-step
// verification (routes_mfa.cpp), passkeys (routes_passkeys.cpp) and an
// organization's subscription (routes_billing.cpp). Every handler runs under
// the state lock that for_account takes.
#pragma once

#include <functional>
#include <string>

#include <httplib.h>

#include "http_util.h"

namespace drive::fake {

using AccountFn = std::function<Reply(State&, const httplib::Request&, const Principal&)>;
using ControlFn = std::function<json::Json(State&, const AccountId&, const json::Json&)>;

// Runs `fn` for the caller the request authorizes, under the state lock.
httplib::Server::Handler for_account(State& state, AccountFn fn);
// POST /__control/{path} {accountId, ...}: runs `fn` for a known account
// under the state lock and answers what it returns; else a bare 400.
void account_control(httplib::Server& server, State& state, const std::string& path, ControlFn fn);
// A code as typed, without spaces and dashes, in lower case.
std::string bare_code(const std::string& code);

void add_email_change_routes(httplib::Server& server, State& state);
void add_mfa_routes(httplib::Server& server, State& state);
void add_passkey_routes(httplib::Server& server, State& state);
void add_billing_routes(httplib::Server& server, State& state);
void add_email_link_controls(httplib::Server& server, State& state);
void add_passkey_controls(httplib::Server& server, State& state);

}  // namespace drive::fake
