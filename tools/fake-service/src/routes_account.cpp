// /v1/me, /v1/me/devices, /v1/namespaces, /v1/organizations and the two
// session calls that work without an access token.
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

// The refresh token is the only credential of this call, which works without an access token.
struct RefreshBody {
  std::string refresh_token;
};
// The unused `type_identity` parameter selects the overload for the wanted type, since C++ cannot
// overload on the return type alone.
RefreshBody drive_read(const json::Json& j, std::type_identity<RefreshBody>) {
  json::Object o(j, "refresh request");
  (void)o.opt<std::string>("appVersion");
  return RefreshBody{o.req<std::string>("refreshToken")};
}

// The refresh token also names the device whose wipe is being confirmed.
struct WipeBody {
  std::string refresh_token;
  std::string status;
};
WipeBody drive_read(const json::Json& j, std::type_identity<WipeBody>) {
  json::Object o(j, "wipe confirmation");
  // Any text passes as the status here; `confirm_wipe` checks its value, after the token and the
  // wipe order.
  return WipeBody{o.req<std::string>("refreshToken"), o.req<std::string>("status")};
}

// The inner double braces after "user" make a nested object with the single member "id".
json::Json session_body(const Issued& issued) {
  return json::Json{{"accessToken", issued.tokens.access_token},
                    {"refreshToken", issued.tokens.refresh_token},
                    {"expiresIn", issued.tokens.expires_in},
                    {"user", {{"id", issued.principal.account.to_string()}}},
                    {"deviceId", issued.principal.device.to_string()}};
}

// Refuses in a fixed order: an unknown token, then a device with no wipe ordered, then a bad
// status. So a bad status for a device without an order answers 409, not 400. The caller holds the
// state lock.
Reply confirm_wipe(State& state, const WipeBody& body) {
  auto device = state.accounts.device_of_refresh(body.refresh_token);
  if (!device) return refusal_reply(device.refusal());
  Device& d = **device;
  if (d.wipe == WipeState::None) return refusal_reply(refuse(409, "no_wipe_ordered", "no wipe was ordered"));
  if (body.status == "acknowledged") {
    // Only moves forward: an acknowledgement that arrives after "done" leaves the state at Done
    // and still answers 204.
    if (d.wipe == WipeState::Ordered) d.wipe = WipeState::Acknowledged;
  } else if (body.status == "done") {
    // Accepted from any ordered state, so a device may report "done" without acknowledging first.
    // A repeated "done" sets the completion time anew.
    d.wipe = WipeState::Done;
    // The map's `[]` creates a record with default values if the device has none yet.
    state.page.devices[d.id].wipe_completed_ms = state.now();
  } else {
    return refusal_reply(refuse(400, "invalid_status", "status is acknowledged or done"));
  }
  return empty_reply(204);
}

}  // namespace

// Builds the whole account record from the account, the page's model, the organization data and
// the saved settings. `id` must name an existing account, as the one returned by `authorize` does,
// and the caller holds the state lock.
json::Json me_body(State& state, const AccountId& id) {
  const Account* a = state.accounts.account(id);
  auto mfa = state.page.mfa_methods.find(a->id);
  // An account with an empty method list counts as having no second step, just like one without an
  // entry. The flag also guards the read of `mfa->second` below.
  bool has_mfa = mfa != state.page.mfa_methods.end() && !mfa->second.empty();
  auto avatar = state.org.avatars.find(a->id);
  // The state holds the exceptions: an account is verified unless it is in `unverified_email`, and
  // its avatar is null unless one is stored.
  return json::Json{{"id", a->id.to_string()},
                    {"email", a->email},
                    {"name", a->name},
                    {"displayName", a->name},
                    {"emailVerified", state.page.unverified_email.count(a->id) == 0},
                    {"mfaEnabled", has_mfa},
                    {"mfaMethods", has_mfa ? mfa->second : std::vector<std::string>{}},
                    {"passwordExpiresAt", nullptr},
                    {"platformStaff", state.org.staff.count(a->id) != 0},
                    {"avatar", avatar != state.org.avatars.end() ? json::Json(avatar->second) : json::Json(nullptr)},
                    {"timeZone", "UTC"},
                    {"dateTimePreferences", json::Json::object()},
                    {"sharingDefaults", sharing_defaults(state, a->id)},
                    {"filePreferences", file_preferences(state, a->id)},
                    {"privacy", privacy_of(state, a->id)},
                    {"signInAlerts", sign_in_alerts(state, a->id)},
                    {"pendingEmail", pending_email(state, a->id)}};
}

void add_account_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  route(server, ctx, Verb::Get, "/v1/me", Endpoint::Me, [&state](const httplib::Request& req) {
    // Taken before `authorize`, which already works on the state, and held until the reply is
    // built from it.
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    if (!who) return refusal_reply(who.refusal());
    return json_reply(200, me_body(state, who->account));
  });

  route(server, ctx, Verb::Get, "/v1/me/devices", Endpoint::Devices, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    if (!who) return refusal_reply(who.refusal());
    return devices_reply(state, *who);
  });

  route(server, ctx, Verb::Get, "/v1/namespaces", Endpoint::Namespaces, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    if (!who) return refusal_reply(who.refusal());
    json::Json out = json::Json::array();
    // `roles.at` throws for an account without a role, so `reachable` must list only drives in
    // which the caller has one.
    for (const Drive* d : state.drives.reachable(who->account))
      out.push_back(json::Json{{"id", d->id.to_string()},
                               {"kind", d->kind},
                               {"name", d->name},
                               {"role", d->roles.at(who->account)},
                               {"organizationId", d->organization.to_string()},
                               {"cursor", d->feed.head()}});
    return json_reply(200, out);
  });

  route(server, ctx, Verb::Get, "/v1/organizations", Endpoint::Organizations, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    if (!who) return refusal_reply(who.refusal());
    json::Json out = json::Json::array();
    for (const Organization* o : state.drives.organizations_of(who->account))
    {
      // An organization may have no record here; its allowlist is then sent as an empty list.
      auto rec = state.org.orgs.find(o->id);
      out.push_back(json::Json{{"id", o->id.to_string()},
                               {"name", o->name},
                               {"kind", "company"},
                               {"role", role_in(state, who->account, o->id)},
                               {"effectivePlanId", "team"},
                               {"clientIp", "127.0.0.1"},
                               {"ipAllowlist", rec != state.org.orgs.end() ? rec->second.allowlist : std::vector<std::string>{}},
                               {"mfaEnrollmentRequired", o->mfa_enrollment_required},
                               {"suspended", state.platform.suspended(o->id)}});
    }
    // Merges the plan's members into each finished entry. The id was written by `to_string` just
    // above, so it parses back and the result can be dereferenced directly.
    for (auto& o : out) o.update(plan_json(state, *OrganizationId::from_str(o["id"].get<std::string>())));
    return json_reply(200, out);
  });

  route(server, ctx, Verb::Post, "/v1/auth/refresh", Endpoint::Refresh, [&state](const httplib::Request& req) {
    // Parsed before the lock is taken, since it needs only the request; a malformed body is
    // refused without touching the state.
    auto body = read_body<RefreshBody>(req);
    if (!body) return refusal_reply(body.refusal());
    std::lock_guard lock(state.mutex);
    auto issued = state.accounts.refresh(body->refresh_token, state.now());
    if (!issued) return refusal_reply(issued.refusal());
    return json_reply(200, session_body(*issued));
  });

  route(server, ctx, Verb::Post, "/v1/auth/device-wipe", Endpoint::DeviceWipe, [&state](const httplib::Request& req) {
    auto body = read_body<WipeBody>(req);
    if (!body) return refusal_reply(body.refusal());
    std::lock_guard lock(state.mutex);
    // Runs first so that the status it answers can go into the record below.
    Reply reply = confirm_wipe(state, *body);
    auto device = state.accounts.device_of_refresh(body->refresh_token);
    // Refused confirmations are recorded too, with their status, such as 409 when no wipe was
    // ordered. A token that names no device is recorded with a default `DeviceId`. Only a body
    // that could not be read leaves no record, as it returned earlier.
    state.wipe_confirmations.push_back(WipeConfirmation{device ? (*device)->id : DeviceId{}, body->status,
                                                        static_cast<std::uint16_t>(reply.status)});
    return reply;
  });
}

}  // namespace drive::fake
