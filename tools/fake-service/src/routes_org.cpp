// The organization screen's calls: members and roles, suspension, storage
// limits, invitations, the IP allowlist and branding with its image slots.
// A removed member's personal drive stays as a retained drive.
//
// Choices of this service: an organization has 10 seats and pending
// invitations hold one; the plan's largest member limit is 1 TiB; an
// invitation lasts 7 days; an admin changes roles only among "member",
// "billing" and "guest" (403 "owner_required"); the last owner keeps the
// role (409 "last_owner"); the allowlist takes at most 100 entries of
// address characters (400 "ip_range_invalid"); branding names are 1 to 80
// characters (400 "branding_name_invalid"); colours "#" and six hex digits
// (400 "accent_color_invalid"). Image slots are "logo" and "favicon".
#include <algorithm>

#include "drive/core/time.h"
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"

namespace drive::fake {

// Returns a pointer into the organization's member vector, or null when the account has no record.
// The pointer is good only until that vector grows or shrinks, so fetch it again after any
// push_back or erase.
MemberRecord* member_of(OrgRecord& org, const AccountId& account) {
  auto it = std::find_if(org.members.begin(), org.members.end(), [&](const MemberRecord& m) { return m.account == account; });
  return it == org.members.end() ? nullptr : &*it;
}

bool manages(const MemberRecord& m) { return m.role == "owner" || m.role == "admin"; }

// Answers without creating anything, and predicts what membership() would record. An organization
// with no seeded record gives "owner", because the first caller to reach it is stored as owner. A
// seeded one without a record for this account gives "member", the role such a caller is added
// with.
std::string role_in(State& state, const AccountId& account, const OrganizationId& org) {
  auto rec = state.org.orgs.find(org);
  if (rec == state.org.orgs.end() || !rec->second.seeded) return "owner";
  const MemberRecord* m = member_of(rec->second, account);
  return m ? m->role : "member";
}

// Gate for the organization routes: turns the id in the path and the signed-in account into a
// Membership, whose pointers reach into the stored state. A malformed id, an unknown organization
// and one the caller doesn't belong to all get the same 404.
Outcome<Membership> membership(State& state, const httplib::Request& req, const Principal& who) {
  auto id = OrganizationId::from_str(std::string(req.matches[1]));
  bool member = false;
  if (id)
    for (const Organization* o : state.drives.organizations_of(who.account)) member = member || o->id == *id;
  if (!member) return refuse(404, "not_found", "no such organization");
  // operator[] creates the record on first use. That is why the belonging check comes first: a
  // refused request leaves no empty organization behind.
  OrgRecord& org = state.org.orgs[*id];
  // The first belonging account to arrive becomes the owner, once, guarded by the seeded flag.
  // Later accounts without a record are added below as plain members.
  if (!org.seeded) {
    org.seeded = true;
    org.members.push_back(MemberRecord{who.account, "owner", false, std::nullopt});
  }
  MemberRecord* me = member_of(org, who.account);
  if (me == nullptr) {
    org.members.push_back(MemberRecord{who.account, "member", false, std::nullopt});
    // Taken after the push_back, since growing the vector may move its elements.
    me = &org.members.back();
  }
  return Membership{*id, &org, me};
}

namespace {

const char* const kRoles[] = {"owner", "admin", "member", "billing", "guest"};

bool known_role(const std::string& role) { return std::find(std::begin(kRoles), std::end(kRoles), role) != std::end(kRoles); }
// The roles an admin may hand out or take away; "owner" and "admin" are left to owners.
bool plain_role(const std::string& role) { return role == "member" || role == "billing" || role == "guest"; }

// Counts the invitations that hold a seat: of this organization, not used and not yet expired. One
// whose expiry equals the current time no longer counts. Revoking also sets the used flag, so a
// revoked invitation frees its seat at once.
std::size_t pending(const State& state, const OrganizationId& org) {
  return static_cast<std::size_t>(std::count_if(state.org.invitations.begin(), state.org.invitations.end(), [&](const Invitation& i) {
    return i.organization == org && !i.used && i.expires_ms > state.now();
  }));
}

// Joins the member record with its account. If the account can't be found, email and name become
// empty strings and the row is still listed. A null quotaBytes means that no limit of the member's
// own is set.
json::Json member_json(State& state, const MemberRecord& m) {
  const Account* a = state.accounts.account(m.account);
  return json::Json{{"userId", m.account.to_string()},
                    {"email", a ? a->email : ""},
                    {"displayName", a ? a->name : ""},
                    {"role", m.role},
                    {"suspended", m.suspended},
                    {"quotaBytes", m.quota_bytes ? json::Json(*m.quota_bytes) : json::Json(nullptr)}};
}

Reply list_members(State& state, const Membership& ms) {
  json::Json items = json::Json::array();
  for (const MemberRecord& m : ms.org->members) items.push_back(member_json(state, m));
  // Seats used are members, suspended ones included, plus open invitations: 7 members and 2
  // pending invitations show 9. The POST in invitations() tests the same sum, so the two should
  // change together.
  return json_reply(200, json::Json{{"items", std::move(items)},
                                    {"seats", {{"used", ms.org->members.size() + pending(state, ms.id)}, {"limit", OrgModel::kSeatLimit}}},
                                    {"planMaxBytes", OrgModel::kPlanMaxBytes}});
}

// Finds the member named by the second path group. With manage set, the caller's role is checked
// before the lookup, so a plain member gets 403 whether or not the id exists. The result points
// into the stored vector, and writes through it change the state directly.
Outcome<MemberRecord*> target(const httplib::Request& req, const Membership& ms, bool manage) {
  if (manage && !manages(*ms.me)) return refuse(403, "forbidden", "only owners and admins manage members");
  auto id = AccountId::from_str(std::string(req.matches[2]));
  MemberRecord* m = id ? member_of(*ms.org, *id) : nullptr;
  if (m == nullptr) return refuse(404, "not_found", "no such member");
  return m;
}

std::size_t owners(const OrgRecord& org) {
  return static_cast<std::size_t>(std::count_if(org.members.begin(), org.members.end(), [](const MemberRecord& m) { return m.role == "owner"; }));
}

Reply change_role(const httplib::Request& req, const Membership& ms) {
  auto m = target(req, ms, true);
  if (!m) return refusal_reply(m.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string role = body_text(*body, "role");
  if (!known_role(role)) return refusal_reply(refuse(400, "validation_failed", "unknown role"));
  // For an admin both the new and the current role must be plain. Turning a "member" into
  // "billing" passes, while promoting a "guest" to "admin" or demoting another admin to "member"
  // gives 403.
  if (ms.me->role == "admin" && !(plain_role(role) && plain_role((*m)->role)))
    return refusal_reply(refuse(403, "owner_required", "only owners change owners and admins"));
  // Refuses only a real demotion of the sole owner. Setting "owner" on that owner again passes and
  // changes nothing.
  if ((*m)->role == "owner" && role != "owner" && owners(*ms.org) == 1)
    return refusal_reply(refuse(409, "last_owner", "an organization keeps one owner"));
  (*m)->role = role;
  return empty_reply(204);
}

Reply remove_member(State& state, const httplib::Request& req, const Membership& ms) {
  auto m = target(req, ms, true);
  if (!m) return refusal_reply(m.refusal());
  if ((*m)->account == ms.me->account) return refusal_reply(refuse(409, "cannot_remove_self", "leave instead"));
  // The caller can't be the target here, so with a single owner this stops an admin from removing
  // that owner.
  if ((*m)->role == "owner" && owners(*ms.org) == 1) return refusal_reply(refuse(409, "last_owner", "an organization keeps one owner"));
  // Must run before the erase, because the account id is read through a pointer into the list that
  // is about to change.
  retain_drive(state, ms, (*m)->account);
  auto& list = ms.org->members;
  // Matches by address, so exactly the record found by target() goes. After this line both that
  // pointer and ms.me may be stale and must not be used.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const MemberRecord& r) { return &r == *m; }), list.end());
  return empty_reply(204);
}

// Serves both directions through the on flag. Repeating a state that already holds is a 409 rather
// than a silent success.
Reply suspend(const httplib::Request& req, const Membership& ms, bool on) {
  auto m = target(req, ms, true);
  if (!m) return refusal_reply(m.refusal());
  if ((*m)->suspended == on)
    return refusal_reply(refuse(409, on ? "member_already_suspended" : "member_not_suspended", "nothing changes"));
  (*m)->suspended = on;
  return empty_reply(204);
}

Reply set_quota(const httplib::Request& req, const Membership& ms) {
  auto m = target(req, ms, true);
  if (!m) return refusal_reply(m.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto q = body->find("quotaBytes");
  // A missing field and an explicit null both clear the member's own limit.
  if (q == body->end() || q->is_null()) {
    (*m)->quota_bytes.reset();
  } else if (q->is_number_integer() && q->get<std::int64_t>() >= (1 << 20) && q->get<std::int64_t>() <= OrgModel::kPlanMaxBytes) {
    (*m)->quota_bytes = q->get<std::int64_t>();
  } else {
    return refusal_reply(refuse(400, "validation_failed", "limit out of range"));
  }
  return empty_reply(204);
}

json::Json invitation_json(const Invitation& i) {
  return json::Json{{"id", i.id}, {"email", i.email}, {"role", i.role}, {"expiresAt", time::rfc3339(i.expires_ms)}};
}

// GET is open to every member and lists open invitations only; creating one needs an owner or
// admin. The role is checked before the seats, so a role that can't be invited is reported even
// when the organization is full.
Reply invitations(State& state, const httplib::Request& req, const Membership& ms) {
  if (req.method == "GET") {
    json::Json items = json::Json::array();
    for (const Invitation& i : state.org.invitations)
      if (i.organization == ms.id && !i.used && i.expires_ms > state.now()) items.push_back(invitation_json(i));
    return json_reply(200, json::Json{{"items", std::move(items)}});
  }
  if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins invite"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string role = body_text(*body, "role");
  if (!known_role(role) || role == "owner") return refusal_reply(refuse(400, "role_not_invitable", "role cannot be invited"));
  if (role == "admin" && ms.me->role != "owner") return refusal_reply(refuse(403, "role_not_invitable", "only owners invite admins"));
  // With 8 members and 1 pending invitation the sum is 9 and one more fits; at 10 the request is
  // refused.
  if (ms.org->members.size() + pending(state, ms.id) >= OrgModel::kSeatLimit)
    return refusal_reply(refuse(409, "seat_limit_reached", "no seat left"));
  // The record gets both an id and a random token, but invitation_json() leaves the token out, so
  // the reply doesn't carry it. Expiry is 604,800,000 ms from now.
  Invitation i{NodeId().to_string(), random_token("inv_"), ms.id, trimmed(body_text(*body, "email")), role, state.now() + 7LL * 24 * 3600 * 1000, false};
  state.org.invitations.push_back(i);
  return json_reply(201, invitation_json(i));
}

// Resending keeps the same id and token and restarts the seven days from now. Revoking marks the
// record used instead of erasing it, so a second revoke finds nothing and gets 404. Comparing the
// organization keeps one organization's managers away from another's invitations.
Reply invitation_action(State& state, const httplib::Request& req, const Membership& ms, bool revoke) {
  if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins manage invitations"));
  std::string id(req.matches[2]);
  for (Invitation& i : state.org.invitations) {
    if (i.id != id || i.organization != ms.id || i.used) continue;
    if (revoke) i.used = true;
    else i.expires_ms = state.now() + 7LL * 24 * 3600 * 1000;
    return empty_reply(204);
  }
  return refusal_reply(refuse(404, "not_found", "no such invitation"));
}

Reply allowlist(const httplib::Request& req, const Membership& ms) {
  if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto entries = body->find("entries");
  if (entries == body->end() || !entries->is_array() || entries->size() > 100)
    return refusal_reply(refuse(400, "ip_range_invalid", "at most 100 entries"));
  // Entries are collected here first, so a bad one halfway through leaves the stored list
  // untouched. The request replaces the whole list, and an empty array clears it.
  std::vector<std::string> list;
  for (const auto& e : *entries) {
    if (!e.is_string() || e.get<std::string>().empty() ||
        e.get<std::string>().find_first_not_of("0123456789abcdef.:/") != std::string::npos)
      return refusal_reply(refuse(400, "ip_range_invalid", "not an address or range"));
    list.push_back(e.get<std::string>());
  }
  ms.org->allowlist = std::move(list);
  return empty_reply(204);
}

Reply branding(const httplib::Request& req, const Membership& ms) {
  if (req.method == "GET") return json_reply(200, ms.org->branding);
  if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string name = trimmed(body_text(*body, "displayName"));
  std::string colour = body_text(*body, "accentColor");
  // Name and colour are both checked before either is stored, so a refusal never leaves half an
  // update.
  if (characters(name) < 1 || characters(name) > 80) return refusal_reply(refuse(400, "branding_name_invalid", "1 to 80 characters"));
  // The search starts at index 1 to skip the "#". "#1a2b3c" passes; "#1A2B3C" and "#abc" are
  // refused.
  if (colour.size() != 7 || colour[0] != '#' || colour.find_first_not_of("0123456789abcdef", 1) != std::string::npos)
    return refusal_reply(refuse(400, "accent_color_invalid", "#rrggbb in lowercase"));
  ms.org->branding["displayName"] = name;
  ms.org->branding["accentColor"] = colour;
  return json_reply(200, ms.org->branding);
}

}  // namespace

// An address for one image, answered with the token that must go with it.
Reply upload_address(State& state, UploadSlot slot) {
  std::string id = NodeId().to_string();
  std::string token = random_token("up_");
  // The caller leaves the slot's token empty and it is filled in here. The local copy is still
  // needed for the reply, because the slot is moved into the map.
  slot.token = token;
  state.org.uploads[id] = std::move(slot);
  return json_reply(200, json::Json{{"uploadUrl", state.base_url + "/uploads/images/" + id}, {"token", token}});
}

void add_org_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  // Wraps a handler so that it runs only for an authorized caller with a resolved Membership. fn
  // is captured by value because the handler outlives this function; state is captured by
  // reference and must outlive the server's use of the routes.
  auto in_org = [&state](std::function<Reply(const httplib::Request&, const Membership&)> fn) {
    return serve_authorized(state, [&state, fn](const httplib::Request& req, const Principal& who) {
      auto ms = membership(state, req, who);
      return ms ? fn(req, *ms) : refusal_reply(ms.refusal());
    });
  };
  // This contributes path group 1, the organization id read by membership(). Handlers read the
  // next group as matches[2], so adding a group here would shift them all.
  const std::string org = R"(/v1/organizations/([^/]+))";
  server.Get(org + "/members", in_org([&state](const httplib::Request&, const Membership& ms) { return list_members(state, ms); }));
  server.Put(org + R"(/members/([^/]+)/role)", in_org([](const httplib::Request& req, const Membership& ms) { return change_role(req, ms); }));
  server.Delete(org + R"(/members/([^/]+))", in_org([&state](const httplib::Request& req, const Membership& ms) { return remove_member(state, req, ms); }));
  server.Post(org + R"(/members/([^/]+)/suspend)", in_org([](const httplib::Request& req, const Membership& ms) { return suspend(req, ms, true); }));
  server.Post(org + R"(/members/([^/]+)/unsuspend)", in_org([](const httplib::Request& req, const Membership& ms) { return suspend(req, ms, false); }));
  server.Put(org + R"(/members/([^/]+)/quota)", in_org([](const httplib::Request& req, const Membership& ms) { return set_quota(req, ms); }));
  auto invites = in_org([&state](const httplib::Request& req, const Membership& ms) { return invitations(state, req, ms); });
  server.Get(org + "/invitations", invites);
  server.Post(org + "/invitations", invites);
  server.Post(org + R"(/invitations/([^/]+)/resend)", in_org([&state](const httplib::Request& req, const Membership& ms) { return invitation_action(state, req, ms, false); }));
  server.Delete(org + R"(/invitations/([^/]+))", in_org([&state](const httplib::Request& req, const Membership& ms) { return invitation_action(state, req, ms, true); }));
  server.Put(org + "/ip-allowlist", in_org([](const httplib::Request& req, const Membership& ms) { return allowlist(req, ms); }));
  auto brand = in_org([](const httplib::Request& req, const Membership& ms) { return branding(req, ms); });
  server.Get(org + "/branding", brand);
  server.Put(org + "/branding", brand);
  // The pattern admits just the two slot names, so matches[2] needs no further check here or in
  // the delete route.
  server.Post(org + R"(/branding/(logo|favicon)/upload)", in_org([&state](const httplib::Request& req, const Membership& ms) {
    if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins"));
    return upload_address(state, UploadSlot{ms.me->account, ms.id, std::string(req.matches[2]), "", false});
  }));
  server.Delete(org + R"(/branding/(logo|favicon))", in_org([](const httplib::Request& req, const Membership& ms) {
    if (!manages(*ms.me)) return refusal_reply(refuse(403, "forbidden", "only owners and admins"));
    // Sets the slot to null and keeps its key, so deleting an already empty slot also answers 204.
    // Name and colour aren't touched.
    ms.org->branding[std::string(req.matches[2])] = nullptr;
    return empty_reply(204);
  }));
}

}  // namespace drive::fake
