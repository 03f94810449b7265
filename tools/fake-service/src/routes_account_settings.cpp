// The account sections of settings, registered in this order: the e-mail
// change and the mailed links that act on an account
// (routes_email_change.cpp), two-step verification (routes_mfa.cpp), the
// passkey list (routes_passkeys.cpp), privacy, and an organization's
// subscription with its invoices (routes_billing.cpp); what they share is
// in account_routes.h. Here too: the settings the account record carries
// (privacy, link defaults, file preferences, sign-in alerts, a pending
// e-mail change) and the checks of their changes.
//
// Choices of this service: privacy is "discoverable" (true or false) and
// "emailVisibility" (everyone, organization or nobody); link expiry days are
// 0, 1, 7 or 30.
#include <algorithm>
#include <mutex>

#include "account_routes.h"
#include "authorized.h"
#include "org_util.h"
#include "routes.h"

namespace drive::fake {

namespace {

// The accepted values of "emailVisibility"; the error text in `put_privacy` repeats them and must
// change along with this list.
const char* const kEmailVisibility[] = {"everyone", "organization", "nobody"};

// Replaces the caller's privacy settings as a whole: both members are required, and nothing is
// stored until both have passed. The new object holds just these two, so other members of the body
// are dropped.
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

}  // namespace

// Adapts a function that also wants the state and the caller to the server's handler type. The
// function is moved into the closure because the handler outlives this call; the state is held by
// reference and must outlive the server's use of it.
httplib::Server::Handler for_account(State& state, AccountFn fn) {
  return serve_authorized(state, [&state, fn = std::move(fn)](const httplib::Request& req, const Principal& who) {
    return fn(state, req, who);
  });
}

// Registers a POST control step that acts on the account named by "accountId". `path` comes
// without a leading slash, as the prefix already ends in one. `fn` runs with the state lock held,
// so it must not take that lock itself.
void account_control(httplib::Server& server, State& state, const std::string& path, ControlFn fn) {
  server.Post("/__control/" + path, [&state, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req);
    auto account = AccountId::from_str(body ? body_text(*body, "accountId") : std::string());
    std::lock_guard lock(state.mutex);
    // An id that does not parse or that names no account answers 400 with no body, before `fn`
    // runs.
    if (!account || state.accounts.account(*account) == nullptr) {
      res.status = 400;
      return;
    }
    res.set_content(fn(state, *account, *body).dump(), "application/json");
  });
}

// Falls back to view links without expiry days. The default is not stored by reading it, so a
// change here reaches every account that has saved nothing.
json::Json sharing_defaults(const State& state, const AccountId& account) {
  auto it = state.settings.sharing_defaults.find(account);
  return it != state.settings.sharing_defaults.end() ? it->second : json::Json{{"linkPermission", "view"}, {"linkExpiryDays", 0}};
}

// The fallback must hold values that `checked_file_preferences` accepts.
json::Json file_preferences(const State& state, const AccountId& account) {
  auto it = state.settings.file_preferences.find(account);
  return it != state.settings.file_preferences.end() ? it->second : json::Json{{"view", "grid"}, {"sort", "name"}, {"order", "asc"}};
}

// The fallback has the same two members that `put_privacy` stores, so readers see one shape either
// way.
json::Json privacy_of(const State& state, const AccountId& account) {
  auto it = state.settings.privacy.find(account);
  return it != state.settings.privacy.end() ? it->second : json::Json{{"discoverable", true}, {"emailVisibility", "organization"}};
}

// Alerts are on unless the account has stored false; a missing entry counts as true.
bool sign_in_alerts(const State& state, const AccountId& account) {
  auto it = state.settings.sign_in_alerts.find(account);
  return it == state.settings.sign_in_alerts.end() || it->second;
}

// Null tells the page that no e-mail change is waiting.
json::Json pending_email(const State& state, const AccountId& account) {
  auto it = state.settings.pending_email.find(account);
  return it != state.settings.pending_email.end() ? json::Json(it->second) : json::Json(nullptr);
}

// Needs both members and builds a new object from them, so unknown members do not reach the
// settings. Nothing is stored here; the caller keeps the result.
Outcome<json::Json> checked_sharing_defaults(const json::Json& value) {
  if (!value.is_object()) return refuse(400, "validation_failed", "sharingDefaults is an object");
  std::string permission = value.value("linkPermission", "");
  auto days = value.find("linkExpiryDays");
  if (permission != "view" && permission != "edit") return refuse(400, "validation_failed", "linkPermission is view or edit");
  // The type is tested before the conversion, so "7" as text and 7.5 are refused and not
  // converted.
  if (days == value.end() || !days->is_number_integer()) return refuse(400, "validation_failed", "linkExpiryDays is 0, 1, 7 or 30");
  int d = days->get<int>();
  if (d != 0 && d != 1 && d != 7 && d != 30) return refuse(400, "validation_failed", "linkExpiryDays is 0, 1, 7 or 30");
  return json::Json{{"linkPermission", permission}, {"linkExpiryDays", d}};
}

// Merges a partial change into `held`, which is a copy, so a refusal halfway leaves the caller's
// settings as they were. Grid, name, asc with a body of only "sort": "size" gives grid, size, asc.
Outcome<json::Json> checked_file_preferences(const json::Json& value, json::Json held) {
  if (!value.is_object()) return refuse(400, "bad_request", "filePreferences is an object");
  // One row per preference with its allowed values; a new preference needs a row here and a
  // default in `file_preferences`. Members without a row are ignored.
  const std::pair<const char*, std::vector<std::string>> members[] = {
      {"view", {"grid", "list"}}, {"sort", {"name", "modified", "size"}}, {"order", {"asc", "desc"}}};
  for (const auto& [key, allowed] : members) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    // The string test must come first, because reading another type as a string throws.
    if (!it->is_string() || std::find(allowed.begin(), allowed.end(), it->get<std::string>()) == allowed.end())
      return refuse(400, "bad_request", std::string("filePreferences.") + key + " is not one of its values");
    held[key] = *it;
  }
  return held;
}

// The server tries routes in the order they were registered, so the order of these calls decides
// between overlapping patterns. The control steps are added only when `control` is set.
void add_account_settings_routes(httplib::Server& server, Context& ctx, bool control) {
  State& state = ctx.state;
  add_email_change_routes(server, state);
  add_mfa_routes(server, state);
  add_passkey_routes(server, state);
  server.Put("/v1/me/privacy", for_account(state, put_privacy));
  add_billing_routes(server, state);
  if (control) {
    add_email_link_controls(server, state);
    add_passkey_controls(server, state);
  }
}

}  // namespace drive::fake
