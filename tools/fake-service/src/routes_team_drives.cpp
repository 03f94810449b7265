// An organization's team drives as its admins manage them: create, read,
// rename, delete, and the members' roles. The list of team drives and a
// drive's member list are the search routes'.
#include "list_routes.h"
#include "org_admin_routes.h"
#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

// Handlers that address an existing drive resolve it through one lookup. It turns the second path
// capture into a Drive only if that drive belongs to the caller's organization and still has kind
// "team", so a foreign, personal or deleted drive gets a 404 just like an unknown one. The
// handlers change the Drive objects held in State in place, and the roles map serves as both the
// member list and the source of memberCount. Registration wraps each handler in in_org, and none
// of the handlers locks state.mutex itself.
Drive* team_drive_of(State& state, const httplib::Request& req, const Membership& ms) {
  auto ns = NamespaceId::from_str(std::string(req.matches[2]));
  Drive* d = ns ? state.drives.find(*ns) : nullptr;
  return d != nullptr && d->organization == ms.id && d->kind == "team" ? d : nullptr;
}

// The id goes out under two keys, and memberCount is taken from roles at the time of the reply,
// not stored.
json::Json drive_json(const Drive& d) {
  return json::Json{{"namespaceId", d.id.to_string()}, {"id", d.id.to_string()}, {"name", d.name}, {"memberCount", d.roles.size()}};
}

// A team drive's name: the body's "name" trimmed, 1 to 255 characters.
Outcome<std::string> team_drive_name(const json::Json& body) {
  // The length test runs on the trimmed text, so "  Ops  " counts as 3 and a name of only spaces
  // counts as 0 and is refused.
  std::string name = trimmed(body_text(body, "name"));
  if (characters(name) < 1 || characters(name) > 255) return refuse(400, "validation_failed", "a name has 1 to 255 characters");
  return name;
}

// Owners and admins create; the creator owns the new drive.
Reply create_team_drive(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto name = team_drive_name(*body);
  if (!name) return refusal_reply(name.refusal());
  // Only drives of kind "team" are compared, so deleting a drive frees its name. The match is
  // exact: "Ops" and "ops" can coexist.
  for (const Drive* d : state.drives.in_organization(ms.id))
    if (d->kind == "team" && d->name == *name) return refusal_reply(refuse(409, "name_taken", "a team drive has this name"));
  Drive& d = state.drives.add_drive(ms.id, "team", *name, state.now());
  d.roles[who.account] = "owner";
  record(state, ms, who, "settings_changed", "team drive " + *name);
  return json_reply(201, team_drive_record(who.account, d));
}

// GET reads, PATCH renames, DELETE removes.
Reply team_drive(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  Drive* d = team_drive_of(state, req, ms);
  if (d == nullptr) return refusal_reply(refuse(404, "not_found", "no such team drive"));
  // GET and DELETE are answered before the body is parsed, so neither needs one. What falls
  // through is PATCH, the only other verb registered for this path.
  if (req.method == "GET") return json_reply(200, drive_json(*d));
  if (req.method == "DELETE") {
    // A deleted team drive keeps its records here but nobody reaches it.
    d->roles.clear();
    // The kind is what hides the drive: team_drive_of accepts only "team", so a second DELETE gets
    // 404.
    d->kind = "deleted";
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto name = team_drive_name(*body);
  if (!name) return refusal_reply(name.refusal());
  d->name = *name;
  return json_reply(200, drive_json(*d));
}

bool drive_role(const std::string& role) {
  return role == "owner" || role == "manager" || role == "editor" || role == "commenter" || role == "viewer";
}

// POST adds a member by "userId", PATCH changes a member's role.
Reply team_drive_members(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  Drive* d = team_drive_of(state, req, ms);
  if (d == nullptr) return refusal_reply(refuse(404, "not_found", "no such team drive"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string role = body_text(*body, "role");
  if (!drive_role(role)) return refusal_reply(refuse(400, "validation_failed", "role is owner, manager, editor, commenter or viewer"));
  // One handler serves two path shapes. POST has no third capture, so the account comes from the
  // body; PATCH takes it from the path.
  auto account = AccountId::from_str(req.method == "POST" ? body_text(*body, "userId") : std::string(req.matches[3]));
  if (!account || member_of(*ms.org, *account) == nullptr) return refusal_reply(refuse(404, "not_found", "no such member"));
  // Only PATCH demands an existing entry. A POST for someone already in the drive overwrites the
  // role below and also answers 204.
  if (req.method == "PATCH" && !d->roles.contains(*account)) return refusal_reply(refuse(404, "not_found", "not in the drive"));
  d->roles[*account] = role;
  return empty_reply(204);
}

Reply remove_team_drive_member(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  Drive* d = team_drive_of(state, req, ms);
  auto account = AccountId::from_str(std::string(req.matches[3]));
  // erase must come last, after the drive and the id are known to be usable. Its count of removed
  // entries, 0 or 1, doubles as the membership test.
  if (d == nullptr || !account || d->roles.erase(*account) == 0) return refusal_reply(refuse(404, "not_found", "not in the drive"));
  return empty_reply(204);
}

}  // namespace

void add_team_drive_routes(httplib::Server& server, State& state) {
  // kOrg holds the first capture, which is why the handlers read the drive from match 2 and the
  // member from match 3.
  const std::string org = kOrg;
  using V = Verb;
  server.Post(org + "/team-drives", in_org(state, true, create_team_drive));
  serve_verbs(server, org + R"(/team-drives/([^/]+))", in_org(state, true, team_drive), {V::Get, V::Patch, V::Delete});
  server.Post(org + R"(/team-drives/([^/]+)/members)", in_org(state, true, team_drive_members));
  server.Patch(org + R"(/team-drives/([^/]+)/members/([^/]+))", in_org(state, true, team_drive_members));
  server.Delete(org + R"(/team-drives/([^/]+)/members/([^/]+))", in_org(state, true, remove_team_drive_member));
}

}  // namespace drive::fake
