// The passkey list: names can change (1 to 64 characters) and keys can go.
// The routes answer 404 "feature_disabled" while the feature is off for the
// account (the control below sets it per account).
//
// Control (with --control):
//   POST /__control/passkeys {accountId, names, feature?} -> {items}; the
//        feature is on for that account (GET /v1/auth/features with its
//        bearer token) unless feature is false
#include <algorithm>

#include "account_routes.h"
#include "drive/core/time.h"
#include "page_edges.h"

namespace drive::fake {

namespace {

json::Json passkey_body(const Passkey& p) {
  return json::Json{{"id", p.id}, {"name", p.name}, {"createdAt", time::rfc3339(p.created_ms)}};
}

// Each passkey route goes through here first, so an account without the feature gets the 404
// before any key is looked up. The pointer is to the stored list, so changes made through it last;
// `[]` makes an empty list on first use, which lets an account with no keys answer 200 with no
// items.
Outcome<std::vector<Passkey>*> passkeys_of(State& state, const AccountId& account) {
  if (state.settings.passkeys_feature.count(account) == 0) return refuse(404, "feature_disabled", "passkeys are off");
  return &state.settings.passkeys[account];
}

Reply list_passkeys(State& state, const httplib::Request&, const Principal& who) {
  auto keys = passkeys_of(state, who.account);
  if (!keys) return refusal_reply(keys.refusal());
  json::Json items = json::Json::array();
  for (const Passkey& p : **keys) items.push_back(passkey_body(p));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

// Shared by rename and remove: the feature check comes first, then the key named by the path's one
// group, so an unknown id is a 404 whatever the body holds.
Reply change_passkey(State& state, const httplib::Request& req, const Principal& who, bool remove) {
  auto keys = passkeys_of(state, who.account);
  if (!keys) return refusal_reply(keys.refusal());
  auto& list = **keys;
  auto it = std::find_if(list.begin(), list.end(), [&](const Passkey& p) { return p.id == std::string(req.matches[1]); });
  if (it == list.end()) return refusal_reply(refuse(404, "not_found", "no such passkey"));
  // Removal returns before the body is read, so a DELETE needs none.
  if (remove) {
    list.erase(it);
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // The name is trimmed before it is counted, and the trimmed form is stored: a name of three
  // spaces counts 0 and is refused.
  std::string name = trimmed(body_text(*body, "name"));
  if (characters(name) < 1 || characters(name) > 64) return refusal_reply(refuse(400, "validation_failed", "1 to 64 characters"));
  it->name = name;
  return json_reply(200, passkey_body(*it));
}

Reply rename_passkey(State& state, const httplib::Request& req, const Principal& who) { return change_passkey(state, req, who, false); }

Reply remove_passkey(State& state, const httplib::Request& req, const Principal& who) { return change_passkey(state, req, who, true); }

}  // namespace

void add_passkey_routes(httplib::Server& server, State& state) {
  server.Get("/v1/me/passkeys", for_account(state, list_passkeys));
  server.Patch(R"(/v1/me/passkeys/([^/]+))", for_account(state, rename_passkey));
  server.Delete(R"(/v1/me/passkeys/([^/]+))", for_account(state, remove_passkey));
}

// Names are added to the account's list, not swapped in: posting two names and then one leaves
// three keys, and the answer lists all three. With `feature` false the names are still stored, but
// the routes answer 404 until a later call turns the feature on.
void add_passkey_controls(httplib::Server& server, State& state) {
  account_control(server, state, "passkeys", [](State& st, const AccountId& account, const json::Json& b) {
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

}  // namespace drive::fake
