// The account, staff and billing screens' calls: profile changes, the
// password, the profile picture, password reset, invitations, image uploads
// to handed-out addresses, the platform console's organization search and
// view-as-member sessions, and checkouts (the subscription and invoices are
// routes_account_settings.cpp's).
//
// Choices of this service: display names are 1 to 120 characters (400
// "display_name_invalid"); a new password 10 to 256 (400 "password_weak"); a
// reset or invitation token works once (410 "reset_link_invalid", 410
// "invitation_used"); an image address takes one PUT with its own bearer
// token, any other token is 401 "upload_token_invalid"; a staff view lasts
// 15, 30 or 60 minutes and needs a ticket or a reason (400
// "reason_required"); every checkout completes as soon as it is made.
// "filePreferences" may name some of its members ("view" "grid" or "list",
// "sort" "name", "modified" or "size", "order" "asc" or "desc"), the others
// keep theirs; another value is 400 "bad_request".
#include <algorithm>

#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "platform.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

// A Reply with no content type sets the status alone; the response gets no body and no content
// header.
void plain(httplib::Response& res, const Reply& r) {
  res.status = r.status;
  if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
}

// Applies the members the body names and leaves the rest alone, so a body with none of the four
// answers 200 with the account as it stands. Each value is checked before it is stored, and the
// first one refused ends the call.
Reply patch_me(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  if (body->contains("displayName")) {
    // The length is counted on the trimmed text, and that text is what gets stored, so a name of
    // blanks alone counts 0 and is refused.
    std::string name = trimmed(body_text(*body, "displayName"));
    if (characters(name) < 1 || characters(name) > 120) return refusal_reply(refuse(400, "display_name_invalid", "1 to 120 characters"));
    // The pointer is used directly, which rests on who.account naming an existing account; a
    // caller of patch_me must pass an authorized Principal.
    state.accounts.account(who.account)->name = name;
  }
  if (body->contains("sharingDefaults")) {
    auto defaults = checked_sharing_defaults((*body)["sharingDefaults"]);
    if (!defaults) return refusal_reply(defaults.refusal());
    state.settings.sharing_defaults[who.account] = *defaults;
  }
  if (body->contains("filePreferences")) {
    // The caller's current preferences go in as the starting point, and the result replaces them
    // as a whole once nothing in the request was refused.
    auto preferences = checked_file_preferences((*body)["filePreferences"], file_preferences(state, who.account));
    if (!preferences) return refusal_reply(preferences.refusal());
    state.settings.file_preferences[who.account] = *preferences;
  }
  // A value that is not a JSON boolean, such as 1 or "true", is refused instead of being
  // converted.
  if (auto alerts = body->find("signInAlerts"); alerts != body->end()) {
    if (!alerts->is_boolean()) return refusal_reply(refuse(400, "validation_failed", "signInAlerts is true or false"));
    state.settings.sign_in_alerts[who.account] = alerts->get<bool>();
  }
  // Built after the writes above, so the answer shows the new values.
  return json_reply(200, me_body(state, who.account));
}

// Shared by change_password and reset_password so that both apply the same limits. Both ends
// count: 10 and 256 characters pass, 9 and 257 do not.
bool strong(const std::string& pw) { return characters(pw) >= 10 && characters(pw) <= 256; }

Reply change_password(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // The current password is tested before the new one, so a request wrong in both gets
  // "current_password_invalid".
  if (state.page.passwords[who.account] != body_text(*body, "currentPassword"))
    return refusal_reply(refuse(400, "current_password_invalid", "wrong password"));
  std::string next = body_text(*body, "newPassword");
  if (!strong(next)) return refusal_reply(refuse(400, "password_weak", "10 to 256 characters"));
  state.page.passwords[who.account] = next;
  return json_reply(200, me_body(state, who.account));
}

// Needs no sign-in: reset_tokens maps the token to the account whose password is replaced.
Reply reset_password(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto it = state.org.reset_tokens.find(body_text(*body, "token"));
  if (it == state.org.reset_tokens.end()) return refusal_reply(refuse(410, "reset_link_invalid", "unknown or used link"));
  std::string next = body_text(*body, "password");
  // Checked before the token is erased, so a link survives a weak password and can be used again
  // with a better one.
  if (!strong(next)) return refusal_reply(refuse(400, "password_weak", "10 to 256 characters"));
  state.page.passwords[it->second] = next;
  // Erasing is what makes the token single use. It has to follow the line above, which still reads
  // the account through the iterator.
  state.org.reset_tokens.erase(it);
  return empty_reply(204);
}

// Skips used and expired invitations, so callers cannot tell them from an unknown token. An
// invitation whose expiry equals the present moment is already expired. The pointer goes into
// state.org.invitations and holds as long as that container is not changed.
Invitation* live_invitation(State& state, const std::string& token) {
  for (Invitation& i : state.org.invitations)
    if (i.token == token && !i.used && i.expires_ms > state.now()) return &i;
  return nullptr;
}

// Leaves the invitation unspent, so the same token can be previewed repeatedly and then accepted.
Reply preview_invitation(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  Invitation* i = live_invitation(state, body_text(*body, "token"));
  if (i == nullptr) return refusal_reply(refuse(410, "invitation_invalid", "unknown, used or expired"));
  const Organization* o = state.drives.organization(i->organization);
  // An organization that is not found gives an empty name rather than a refusal.
  return json_reply(200, json::Json{{"organizationName", o ? o->name : ""},
                                    {"organizationId", i->organization.to_string()},
                                    {"inviterName", "Owner"},
                                    {"role", i->role},
                                    {"email", i->email},
                                    {"expiresAt", time::rfc3339(i->expires_ms)},
                                    {"accountExists", state.accounts.find_email(i->email) != nullptr}});
}

Reply accept_invitation(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  Invitation* i = live_invitation(state, body_text(*body, "token"));
  if (i == nullptr) return refusal_reply(refuse(410, "invitation_used", "unknown, used or expired"));
  OrgRecord& org = state.org.orgs[i->organization];
  // Tested before the invitation is marked, so an existing member gets 409 and the invitation
  // stays open.
  if (member_of(org, who.account) != nullptr) return refusal_reply(refuse(409, "already_member", "already a member"));
  i->used = true;
  org.members.push_back(MemberRecord{who.account, i->role, false, std::nullopt});
  Drive& drive = state.drives.add_drive(i->organization, "personal", "My Drive", state.now());
  // The owner role ties the new drive to the account: used_bytes in routes_member_page.cpp counts
  // a personal drive just for the account holding that role.
  drive.roles[who.account] = "owner";
  return json_reply(200, json::Json{{"organizationId", i->organization.to_string()}});
}

// Records a URL for the picture; the bytes must be present but are not kept here. The bearer token
// belongs to the slot rather than to a session, which is why the route runs without sign-in.
Reply put_image(State& state, const httplib::Request& req) {
  auto it = state.org.uploads.find(std::string(req.matches[1]));
  if (it == state.org.uploads.end()) return refusal_reply(refuse(404, "not_found", "no such upload address"));
  UploadSlot& slot = it->second;
  // Comes before the used test, so a wrong token gets 401 whether or not the address was used.
  if (bearer(req) != slot.token) return refusal_reply(refuse(401, "upload_token_invalid", "the address takes its own token"));
  if (slot.used) return refusal_reply(refuse(409, "branding_token_used", "the address was used"));
  // Refused before the slot is marked, so the same address still takes a picture on a later PUT.
  if (req.body.empty()) return refusal_reply(refuse(400, "avatar_unreadable", "no bytes"));
  slot.used = true;
  std::string url = state.base_url + "/uploads/images/" + it->first;
  // With an organization in the slot the URL goes into that organization's branding under the
  // slot's name; without one it becomes the account's avatar.
  if (slot.organization) state.org.orgs[*slot.organization].branding[slot.slot] = url;
  else state.org.avatars[slot.account] = url;
  return empty_reply(204);
}

Reply find_organizations(State& state, const httplib::Request& req, const Principal& who) {
  if (auto ok = staff_only(state, who); !ok) return refusal_reply(ok.refusal());
  std::string q = req.has_param("q") ? req.get_param_value("q") : "";
  json::Json items = json::Json::array();
  // A record with no organization in state.drives is left out. An empty or missing q keeps the
  // others; otherwise q must occur in the name in the same letter case: "lab" finds "Collab" but
  // not "Lab One".
  for (const auto& [id, rec] : state.org.orgs) {
    const Organization* o = state.drives.organization(id);
    if (o != nullptr && (q.empty() || o->name.find(q) != std::string::npos))
      items.push_back(json::Json{{"id", id.to_string()}, {"name", o->name}, {"members", rec.members.size()}});
  }
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

// Signs in as the member on a device made for this view, remembers the access token as a staff
// view, and answers with that token and the names for both sides. end_view later takes it back by
// token and device.
Reply start_view(State& state, const httplib::Request& req, const Principal& who) {
  if (auto ok = staff_only(state, who); !ok) return refusal_reply(ok.refusal());
  auto org_id = OrganizationId::from_str(std::string(req.matches[1]));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // A body without "minutes" gets a 30 minute view.
  int minutes = body->value("minutes", 30);
  if (minutes != 15 && minutes != 30 && minutes != 60) return refusal_reply(refuse(400, "validation_failed", "15, 30 or 60 minutes"));
  if (trimmed(body_text(*body, "ticket")).empty() && trimmed(body_text(*body, "reason")).empty())
    return refusal_reply(refuse(400, "reason_required", "a ticket or a reason"));
  const Account* member = state.accounts.find_email(trimmed(body_text(*body, "email")));
  // A malformed organization id becomes end() here, so the check below refuses it with the same
  // 404 as an unknown organization, and org_id holds a value where it is dereferenced later.
  auto rec = org_id ? state.org.orgs.find(*org_id) : state.org.orgs.end();
  if (member == nullptr || rec == state.org.orgs.end() || member_of(rec->second, member->id) == nullptr)
    return refusal_reply(refuse(404, "impersonation_target_invalid", "no such member"));
  // A device of its own keeps this sign-in apart from the member's devices, so end_view can end
  // sessions by device.
  DeviceId device = state.accounts.add_device(member->id, "Support session");
  Issued issued = state.accounts.sign_in(Principal{member->id, device}, state.now());
  // end_view looks the caller's token up in this set; without the entry the view could not be
  // ended there.
  state.org.staff_views.insert(issued.tokens.access_token);
  // "who" is still the staff member, so this finds where to return to: the first of their own
  // organizations, or null when they have none.
  auto home = state.drives.organizations_of(who.account);
  const Organization* o = state.drives.organization(*org_id);
  // endsAt is the present time plus the minutes in milliseconds: 15 gives 900,000 and 60 gives
  // 3,600,000.
  return json_reply(201, json::Json{{"id", device.to_string()},
                                    {"token", issued.tokens.access_token},
                                    {"endsAt", time::rfc3339(state.now() + minutes * 60'000LL)},
                                    {"staffName", state.accounts.account(who.account)->name},
                                    {"memberName", member->name},
                                    {"organizationName", o ? o->name : ""},
                                    {"organizationId", org_id->to_string()},
                                    {"returnOrganizationId", home.empty() ? json::Json(nullptr) : json::Json(home.front()->id.to_string())}});
}

// Called with the view's own token, so "who" is the member on the support device, not the staff
// member.
Reply end_view(State& state, const httplib::Request& req, const Principal& who) {
  auto token = bearer(req);
  // erase tests and removes in one step: a second call with the same token gets 409, and so does
  // the token of an ordinary session, which stays signed in.
  if (!token || state.org.staff_views.erase(*token) == 0) return refusal_reply(refuse(409, "impersonation_ended", "no view is active"));
  state.accounts.end_sessions(who.device);
  return empty_reply(204);
}

// Stores the organization under the new id so that checkout_status can tell whose checkout it is.
Reply checkout(State& state, const Membership& ms) {
  std::string id = NodeId().to_string();
  state.org.checkouts[id] = ms.id;
  return json_reply(201, json::Json{{"checkoutId", id}, {"url", state.base_url + "/pay/desktop/" + ms.id.to_string() + "/" + id}});
}

Reply checkout_status(State& state, const httplib::Request& req, const Membership& ms) {
  auto it = state.org.checkouts.find(std::string(req.matches[2]));
  // A checkout of another organization answers like an unknown one. The first match is the
  // organization in the path, the second the checkout.
  if (it == state.org.checkouts.end() || it->second != ms.id) return refusal_reply(refuse(404, "not_found", "no such checkout"));
  return json_reply(200, json::Json{{"id", it->first}, {"status", "completed"}, {"planId", "team"}});
}

}  // namespace

// The handlers keep a reference to ctx.state, so the state must outlive the server. They hold fn
// by value because the wrappers below are gone once this function returns.
void add_account_page_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  auto me = [&state](std::function<Reply(State&, const httplib::Request&, const Principal&)> fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) { return fn(state, req, who); });
  };
  // Adds the membership check to the sign-in: the handler runs with a Membership or the refusal is
  // answered in its place.
  auto in_org = [&state](std::function<Reply(const httplib::Request&, const Membership&)> fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) {
      auto ms = membership(state, req, who);
      return ms ? fn(req, *ms) : refusal_reply(ms.refusal());
    });
  };
  // For calls without sign-in. These do not pass through serve_authorized, so the wrapper takes
  // the state's mutex itself.
  auto open = [&state](std::function<Reply(State&, const httplib::Request&)> fn) {
    return [&state, fn](const httplib::Request& req, httplib::Response& res) {
      Reply r;
      {
        std::lock_guard lock(state.mutex);
        r = fn(state, req);
      }
      // Written after the lock is released, since the Reply is a value of its own and needs
      // nothing from the state.
      plain(res, r);
    };
  };
  server.Patch("/v1/me", me(patch_me));
  server.Post("/v1/me/password", me(change_password));
  // The slot names no organization, which makes put_image file the URL as the account's avatar.
  server.Post("/v1/me/avatar/upload", me([](State& st, const httplib::Request&, const Principal& who) {
    return upload_address(st, UploadSlot{who.account, std::nullopt, "avatar", "", false});
  }));
  server.Delete("/v1/me/avatar", me([](State& st, const httplib::Request&, const Principal& who) {
    st.org.avatars.erase(who.account);
    return empty_reply(204);
  }));
  // Answers 204 without reading the body, so the answer does not tell whether an address has an
  // account.
  server.Post("/v1/auth/password/forgot", open([](State&, const httplib::Request&) { return empty_reply(204); }));
  server.Post("/v1/auth/password/reset", open(reset_password));
  server.Post("/v1/invitations/preview", open(preview_invitation));
  // Unlike the preview, accepting needs a signed-in caller, because that account becomes the
  // member.
  server.Post("/v1/invitations/accept", me(accept_invitation));
  server.Put(R"(/uploads/images/([^/]+))", open(put_image));
  server.Get("/v1/platform/organizations", me(find_organizations));
  server.Post(R"(/v1/platform/organizations/([^/]+)/impersonations)", me(start_view));
  server.Post("/v1/impersonation/end", me(end_view));
  const std::string org = R"(/v1/organizations/([^/]+))";
  server.Post(org + "/checkout", in_org([&state](const httplib::Request&, const Membership& ms) { return checkout(state, ms); }));
  server.Get(org + R"(/checkout/([^/]+))", in_org([&state](const httplib::Request& req, const Membership& ms) { return checkout_status(state, req, ms); }));
}

}  // namespace drive::fake
