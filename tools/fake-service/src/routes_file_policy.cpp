// An organization's file types: the policy ("mode" all, allow or block, with
// families and extensions), a drive's own policy over it, and the report of
// files the policies refuse.
#include <algorithm>

#include "org_admin_routes.h"
#include "routes.h"

namespace drive::fake {

namespace {

// Builds the policy afresh from the three known keys, so anything else in the body, a "drives"
// entry included, is dropped. Both lists are present in the result even when the body leaves them
// out, which breaks() relies on when it reads "extensions".
Outcome<json::Json> policy_from(const json::Json& body) {
  std::string mode = body_text(body, "mode");
  if (mode != "all" && mode != "allow" && mode != "block") return refuse(400, "validation_failed", "mode is all, allow or block");
  json::Json out{{"mode", mode}, {"families", json::Json::array()}, {"extensions", json::Json::array()}};
  for (const char* key : {"families", "extensions"}) {
    if (!body.contains(key)) continue;
    // The limit is for each list on its own: 50 families and 50 extensions pass together. A key
    // that is present must hold an array.
    if (!body[key].is_array() || body[key].size() > 50) return refuse(400, "validation_failed", "at most 50 entries");
    for (const auto& v : body[key])
      if (!v.is_string() || v.get<std::string>().empty()) return refuse(400, "validation_failed", "entries are names");
    out[key] = body[key];
  }
  return out;
}

// GET reads, PUT replaces the organization's own policy (drives keep theirs).
Reply file_policy(State& state, const httplib::Request& req, const Membership& ms, const Principal& who) {
  // The answer includes the "drives" map, so one read shows the organization's policy and the
  // drives' own.
  if (req.method == "GET") return json_reply(200, ms.org->file_policy);
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto policy = policy_from(*body);
  if (!policy) return refusal_reply(policy.refusal());
  (*policy)["drives"] = ms.org->file_policy["drives"];
  // The stored "drives" map has been copied into the new policy by now. policy_from never sets
  // one, so assigning without that copy would lose the drives' policies.
  ms.org->file_policy = *policy;
  record(state, ms, who, "settings_changed", "file policy");
  return json_reply(200, ms.org->file_policy);
}

// PUT sets a drive's policy, DELETE drops it.
Reply drive_policy(State& state, const httplib::Request& req, const Membership& ms, const Principal&) {
  std::string ns(req.matches[2]);
  auto id = NamespaceId::from_str(ns);
  const Drive* d = id ? state.drives.find(*id) : nullptr;
  // A drive of another organization gets the same answer as an unknown one, so the reply does not
  // tell that it exists.
  if (d == nullptr || d->organization != ms.id) return refusal_reply(refuse(404, "not_found", "no such drive"));
  if (req.method == "DELETE") {
    ms.org->file_policy["drives"].erase(ns);
    return empty_reply(204);
  }
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto policy = policy_from(*body);
  if (!policy) return refusal_reply(policy.refusal());
  // Replaces the drive's earlier policy whole; lists the body leaves out become empty instead of
  // keeping their old entries.
  ms.org->file_policy["drives"][ns] = *policy;
  return json_reply(200, ms.org->file_policy);
}

// Takes what follows the last dot, in lower case: "Report.PDF" gives "pdf" and "a.tar.gz" gives
// "gz". A name with no dot, or with its only dot in front, such as ".profile", has no extension.
std::string extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // plain char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// A file without an extension is refused under "allow", since policy_from lets no empty entry into
// the list, and passes under "block" for the same reason. Mode "all" refuses nothing, whatever is
// listed.
bool breaks(const json::Json& policy, const std::string& ext) {
  std::string mode = policy.value("mode", "all");
  bool listed = std::find(policy["extensions"].begin(), policy["extensions"].end(), json::Json(ext)) != policy["extensions"].end();
  return (mode == "allow" && !listed) || (mode == "block" && listed);
}

// Files of the organization's drives that the policy refuses, judged by
// extension (families are the upload check's business).
Reply policy_report(State& state, const httplib::Request&, const Membership& ms, const Principal&) {
  json::Json items = json::Json::array();
  for (const Drive* d : state.drives.in_organization(ms.id)) {
    std::string ns = d->id.to_string();
    const json::Json& drives = ms.org->file_policy["drives"];
    // A drive's policy stands in for the organization's and is not merged with it: if the
    // organization blocks "exe" and the drive's mode is "all", the drive's exe files are not
    // reported.
    const json::Json& policy = drives.contains(ns) ? drives[ns] : ms.org->file_policy;
    for (const auto& [rid, rev] : d->revisions) {
      const Node* n = d->tree.find(rev.node);
      // The walk goes over revisions, so a file with five of them comes up five times; only its
      // current one passes, which lists it once. Trashed files are left out.
      if (n == nullptr || !n->live() || n->revision != rid) continue;
      if (breaks(policy, extension_of(n->name))) items.push_back(json::Json{{"name", n->name}, {"driveName", d->name}, {"namespaceId", ns}});
    }
  }
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

}  // namespace

void add_file_policy_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  using V = Verb;
  serve_verbs(server, org + "/file-policy", in_org(state, true, file_policy), {V::Get, V::Put});
  // drive_policy reads the drive from the second capture, which holds only while kOrg has exactly
  // one group of its own.
  serve_verbs(server, org + R"(/file-policy/drives/([^/]+))", in_org(state, true, drive_policy), {V::Put, V::Delete});
  server.Post(org + "/file-policy/report", in_org(state, true, policy_report));
}

}  // namespace drive::fake
