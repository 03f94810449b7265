// Sharing: people and groups of an organization, shares of an item with
// them, public links, short links and file requests, plus the plan
// features that gate links and requests (kept on the organization record).
//
// Choices of this service: any account with a role in one of the
// organization's drives is one of its people; sharing needs a role that may
// change the drive; a link feature the plan lacks is 402 "plan_required";
// an "edit" link without a password or expiry is 400 "bad_request"; anyone
// who may read an item, also through a share, gets its short link; short
// links resolve for members of the drive and for accounts an ancestor was
// shared with, and are 404 for anyone else; a request's state is computed
// when it is read ("closed", "expired", "folder_trashed", else "open").
#include <algorithm>
#include <mutex>
#include <random>

#include "authorized.h"
#include "drive/core/time.h"
#include "page_edges.h"
#include "routes.h"
#include "share_access.h"
#include "sharing_json.h"
#include "tokens.h"

namespace drive::fake {

bool in_organization(const State& state, const OrganizationId& org, const AccountId& account) {
  for (const Drive* d : state.drives.reachable(account))
    if (d->organization == org) return true;
  auto extra = state.sharing.people.find(org);
  return extra != state.sharing.people.end() && extra->second.count(account) != 0;
}

const Group* group_of(const State& state, const std::string& id) {
  for (const Group& g : state.sharing.groups)
    if (g.id == id) return &g;
  return nullptr;
}

json::Json share_json(State& state, const ItemShare& s) {
  json::Json out{{"id", s.id}, {"nodeId", s.node.to_string()}, {"namespaceId", s.drive.to_string()}, {"role", s.role}};
  const Drive* d = state.drives.find(s.drive);
  const Node* n = d ? d->tree.find(s.node) : nullptr;
  out["nodeName"] = n ? n->name : "";
  out["kind"] = n && n->is_folder() ? "folder" : "file";
  if (s.account) {
    const Account* a = state.accounts.account(*s.account);
    out["userId"] = s.account->to_string();
    out["name"] = a ? a->name : "";
    out["email"] = a ? a->email : "";
  } else {
    const Group* g = group_of(state, s.group);
    out["groupId"] = s.group;
    out["name"] = g ? g->name : "";
  }
  return out;
}

namespace {

const std::set<std::string, std::less<>> kRoles = {"viewer", "commenter", "editor"};
const std::set<std::string, std::less<>> kPermissions = {"view", "download", "edit"};
const std::set<std::string, std::less<>> kRefusedTypes = {
    "apk", "app", "bat", "cmd", "com", "cpl", "deb", "dll", "dmg", "exe", "hta", "jar", "js", "jse", "lnk",
    "msi", "pif", "pkg", "ps1", "psm1", "reg", "rpm", "scr", "sh", "sys", "vbe", "vbs", "wsf", "wsh"};

std::string new_slug() {
  static const std::string kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  static std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(kAlphabet[rng() % kAlphabet.size()]);
  return out;
}

SharingPlan plan_of(const State& state, const OrganizationId& org) {
  auto it = state.sharing.plans.find(org);
  if (it != state.sharing.plans.end()) return it->second;
  SharingPlan all;
  for (const char* f : Sharing::kAllFeatures) all.features.insert(f);
  all.largest_file = Sharing::kDefaultLargestFile;
  return all;
}

std::vector<const Account*> people_of(State& state, const OrganizationId& org) {
  std::set<AccountId> ids;
  for (const auto& [id, pw] : state.page.passwords)
    if (in_organization(state, org, id)) ids.insert(id);
  auto extra = state.sharing.people.find(org);
  if (extra != state.sharing.people.end()) ids.insert(extra->second.begin(), extra->second.end());
  std::vector<const Account*> out;
  for (const auto& id : ids)
    if (const Account* a = state.accounts.account(id)) out.push_back(a);
  return out;
}

json::Json person(const Account& a) {
  return json::Json{{"id", a.id.to_string()}, {"name", a.name}, {"email", a.email}};
}

json::Json link_json(State& state, const PublicLink& l) {
  json::Json out{{"id", l.id},
                 {"nodeId", l.node.to_string()},
                 {"permission", l.permission},
                 {"hasPassword", !l.password.empty()},
                 {"expiresAt", l.expires_ms ? json::Json(time::rfc3339(*l.expires_ms)) : json::Json()},
                 {"maxDownloads", l.max_downloads ? json::Json(*l.max_downloads) : json::Json()},
                 {"downloads", l.downloads},
                 {"message", l.message},
                 {"privateNote", l.private_note},
                 {"url", state.base_url + "/s/" + l.token}};
  const Drive* d = state.drives.find(l.drive);
  const Node* n = d ? d->tree.find(l.node) : nullptr;
  out["nodeName"] = n ? n->name : "";
  return out;
}

// The drive and live node named by the path (drive id, node id), for a
// caller who may read (or, with `write`, change) the drive.
Outcome<std::pair<Drive*, const Node*>> drive_node(State& state, const httplib::Request& req, const Principal& who, bool write) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  auto node = path_id<NodeId>(req, 2);
  if (!node) return node.refusal();
  auto d = open_drive(state, *ns, who.account, write);
  if (!d) return d.refusal();
  const Node* n = (*d)->tree.find(*node);
  if (n == nullptr || !n->live()) return refuse(404, "not_found", "no such item");
  return std::make_pair(*d, n);
}

// The link fields of a create or an edit, checked against the plan.
Outcome<bool> apply_link(const SharingPlan& plan, const json::Json& b, PublicLink& l, bool editing) {
  auto need = [&](const char* feature) { return plan.features.count(feature) != 0; };
  if (b.contains("permission")) {
    std::string p = body_text(b, "permission");
    if (kPermissions.count(p) == 0) return refuse(400, "bad_request", "permission");
    if (p == "edit" && !need("linkEdit") && l.permission != "edit") return refuse(402, "plan_required", "edit links");
    l.permission = p;
  }
  if (!body_text(b, "password").empty()) {
    if (!need("passwordLinks")) return refuse(402, "plan_required", "password links");
    if (characters(body_text(b, "password")) < 6) return refuse(400, "bad_request", "password too short");
    l.password = body_text(b, "password");
  } else if (editing && b.value("removePassword", false)) {
    l.password.clear();
  }
  if (b.contains("expiresAt")) {
    if (b["expiresAt"].is_null()) l.expires_ms.reset();
    else {
      auto at = time::parse_rfc3339(body_text(b, "expiresAt"));
      if (!at) return refuse(400, "bad_request", "expiresAt");
      if (!need("linkExpiry") && l.expires_ms != at) return refuse(402, "plan_required", "link expiry");
      l.expires_ms = at;
    }
  }
  if (b.contains("maxDownloads")) {
    if (b["maxDownloads"].is_null()) l.max_downloads.reset();
    else {
      if (!b["maxDownloads"].is_number_integer()) return refuse(400, "bad_request", "maxDownloads");
      auto n = b["maxDownloads"].get<std::int64_t>();
      if (n < 1 || n > 1'000'000) return refuse(400, "bad_request", "maxDownloads");
      if (!need("linkMaxDownloads")) return refuse(402, "plan_required", "download limits");
      l.max_downloads = n;
    }
  }
  for (auto [key, field] : {std::pair{"message", &l.message}, std::pair{"privateNote", &l.private_note}}) {
    if (!b.contains(key)) continue;
    std::string v = trimmed(body_text(b, key));
    if (characters(v) > 1000) return refuse(400, "bad_request", key);
    if (!v.empty() && v != *field && !need("linkNotes")) return refuse(402, "plan_required", "link notes");
    *field = v;
  }
  if (editing && b.value("resetDownloads", false)) l.downloads = 0;
  if (l.permission == "edit" && l.password.empty() && !l.expires_ms) return refuse(400, "bad_request", "an edit link needs a password or an expiry");
  return true;
}

std::string request_state(State& state, const FileRequestRecord& r) {
  if (r.closed) return "closed";
  const Drive* d = state.drives.find(r.drive);
  const Node* folder = d ? d->tree.find(r.folder) : nullptr;
  if (folder == nullptr || !folder->live()) return "folder_trashed";
  if (!plan_of(state, d->organization).features.count("fileRequests")) return "plan";
  auto expires = r.fields.find("expiresAt");
  if (expires != r.fields.end() && expires->is_string()) {
    auto at = time::parse_rfc3339(expires->get<std::string>());
    if (at && *at <= state.now()) return "expired";
  }
  return "open";
}

json::Json request_json(State& state, const FileRequestRecord& r) {
  json::Json out = r.fields;
  const Drive* d = state.drives.find(r.drive);
  const Node* folder = d ? d->tree.find(r.folder) : nullptr;
  const Account* creator = state.accounts.account(r.creator);
  out["id"] = r.id;
  out["namespaceId"] = r.drive.to_string();
  out["folderId"] = r.folder.to_string();
  out["folderName"] = folder ? folder->name : "";
  out["creatorName"] = creator ? creator->name : "";
  out["hasPassword"] = !r.password.empty();
  out["state"] = request_state(state, r);
  out["url"] = state.base_url + "/r/" + r.token;
  std::int64_t total = 0;
  for (const ReceivedFile& f : r.received) total += received_size(d, f);
  out["fileCount"] = r.received.size();
  out["totalSize"] = total;
  out["lastUploadAt"] = r.received.empty() ? json::Json() : json::Json(time::rfc3339(r.received.back().at_ms));
  return out;
}

// The request's settings of a create or an edit, checked.
Outcome<bool> apply_request(const SharingPlan& plan, const json::Json& b, FileRequestRecord& r, bool editing) {
  std::string title = trimmed(body_text(b, "title"));
  if (title.empty() || characters(title) > 120) return refuse(400, "bad_request", "title");
  if (characters(trimmed(body_text(b, "message"))) > 2000) return refuse(400, "bad_request", "message");
  std::string password = body_text(b, "password");
  if (!password.empty() && characters(password) < 6) return refuse(400, "bad_request", "password too short");
  auto whole = [&](const char* key, std::int64_t max) {
    auto it = b.find(key);
    return it == b.end() || it->is_null() || (it->is_number_integer() && it->get<std::int64_t>() >= 1 && it->get<std::int64_t>() <= max);
  };
  if (!whole("maxFiles", 100'000) || !whole("maxFilesPerUpload", 500)) return refuse(400, "bad_request", "file counts");
  auto size = b.find("maxFileSize");
  if (size != b.end() && !size->is_null() && (!size->is_number_integer() || size->get<std::int64_t>() < 1 || size->get<std::int64_t>() > plan.largest_file))
    return refuse(400, "bad_request", "maxFileSize");
  json::Json types = b.value("allowedTypes", json::Json::array());
  if (!types.is_array() || types.size() > 50) return refuse(400, "bad_request", "allowedTypes");
  for (const auto& t : types)
    if (!t.is_string() || kRefusedTypes.count(t.get<std::string>()) != 0) return refuse(400, "type_always_blocked", t.dump());
  json::Json fields = json::Json::object();
  for (const char* key : {"message", "destination", "expiresAt", "deadline", "maxFiles", "maxFilesPerUpload", "maxFileSize",
                          "maxTotalSize", "allowedTypes", "uploaderName", "uploaderEmail", "recipients"})
    if (b.contains(key)) fields[key] = b[key];
  fields["title"] = title;
  r.fields = std::move(fields);
  if (!password.empty()) r.password = password;
  else if (editing && b.value("removePassword", false)) r.password.clear();
  return true;
}

FileRequestRecord* find_request(State& state, const NamespaceId& ns, const std::string& id) {
  for (auto& r : state.sharing.requests)
    if (r.id == id && r.drive == ns) return &r;
  return nullptr;
}

}  // namespace

Outcome<std::pair<Drive*, FileRequestRecord*>> caller_request(State& state, const Principal& who, const httplib::Request& req) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  auto d = open_drive(state, *ns, who.account, true);
  if (!d) return d.refusal();
  FileRequestRecord* r = find_request(state, *ns, std::string(req.matches[2]));
  if (r == nullptr) return refuse(404, "not_found", "no such file request");
  return std::make_pair(*d, r);
}

void add_sharing_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  using Fn = std::function<Reply(const Principal&, const httplib::Request&)>;
  auto serve = [&state](Fn fn) {
    return serve_authorized(state, [fn](const httplib::Request& req, const Principal& who) { return fn(who, req); });
  };
  auto org_of = [&state](const httplib::Request& req, const Principal& who) -> Outcome<OrganizationId> {
    auto org = path_id<OrganizationId>(req, 1);
    if (!org) return org.refusal();
    if (!in_organization(state, *org, who.account)) return refuse(404, "not_found", "no such organization");
    return *org;
  };
  const std::string drive = kDrive;
  const std::string org = R"(/v1/organizations/([^/]+))";

  server.Get(org + "/people", serve([&state, org_of](const Principal& who, const httplib::Request& req) {
    auto o = org_of(req, who);
    if (!o) return refusal_reply(o.refusal());
    std::string q = req.has_param("q") ? req.get_param_value("q") : "";
    std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    json::Json items = json::Json::array();
    for (const Account* a : people_of(state, *o)) {
      std::string hay = a->name + " " + a->email;
      std::transform(hay.begin(), hay.end(), hay.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (q.empty() || hay.find(q) != std::string::npos) items.push_back(person(*a));
    }
    return json_reply(200, json::Json{{"items", items}});
  }));
  server.Get(org + "/groups", serve([&state, org_of](const Principal& who, const httplib::Request& req) {
    auto o = org_of(req, who);
    if (!o) return refusal_reply(o.refusal());
    json::Json items = json::Json::array();
    for (const Group& g : state.sharing.groups)
      if (g.organization == *o) {
        json::Json ids = json::Json::array();
        for (const AccountId& a : g.members) ids.push_back(a.to_string());
        items.push_back({{"id", g.id}, {"name", g.name}, {"memberCount", g.members.size()}, {"members", std::move(ids)}});
      }
    return json_reply(200, json::Json{{"items", items}});
  }));

  // People and groups with access to an item; sharing with more.
  for (bool groups : {false, true}) {
    std::string path = drive + "/nodes/([^/]+)/" + (groups ? "groups" : "people");
    server.Get(path, serve([&state, groups](const Principal& who, const httplib::Request& req) {
      auto dn = drive_node(state, req, who, false);
      if (!dn) return refusal_reply(dn.refusal());
      json::Json items = json::Json::array();
      for (const ItemShare& s : state.sharing.shares)
        if (s.drive == dn->first->id && s.node == dn->second->id && (s.account.has_value() != groups)) items.push_back(share_json(state, s));
      return json_reply(200, json::Json{{"items", items}});
    }));
    server.Post(path, serve([&state, groups](const Principal& who, const httplib::Request& req) {
      auto dn = drive_node(state, req, who, true);
      if (!dn) return refusal_reply(dn.refusal());
      auto b = json_body(req);
      if (!b) return refusal_reply(b.refusal());
      std::string role = body_text(*b, "role");
      if (kRoles.count(role) == 0) return refusal_reply(refuse(400, "bad_request", "role"));
      json::Json ids = b->value(groups ? "groupIds" : "userIds", json::Json::array());
      if (!ids.is_array() || ids.empty()) return refusal_reply(refuse(400, "bad_request", "nobody to share with"));
      if (ids.size() > 50) return refusal_reply(refuse(400, groups ? "too_many_groups" : "too_many_people"));
      const OrganizationId& o = dn->first->organization;
      std::vector<ItemShare> made;
      for (const auto& raw : ids) {
        ItemShare s{"shr_" + NodeId().to_string(), dn->first->id, dn->second->id, std::nullopt, {}, role, who.account};
        if (groups) {
          const Group* g = raw.is_string() ? group_of(state, raw.get<std::string>()) : nullptr;
          if (g == nullptr || g->organization != o) return refusal_reply(refuse(400, "not_in_organization"));
          s.group = g->id;
        } else {
          auto id = AccountId::from_str(raw.is_string() ? raw.get<std::string>() : std::string());
          if (!id || !in_organization(state, o, *id)) return refusal_reply(refuse(400, "not_in_organization"));
          if (*id == who.account) return refusal_reply(refuse(400, "cannot_share_with_self"));
          s.account = *id;
        }
        made.push_back(std::move(s));
      }
      for (ItemShare& s : made) {
        auto same = std::find_if(state.sharing.shares.begin(), state.sharing.shares.end(), [&](const ItemShare& x) {
          return x.drive == s.drive && x.node == s.node && x.account == s.account && x.group == s.group;
        });
        if (same != state.sharing.shares.end()) same->role = s.role;
        else state.sharing.shares.push_back(s);
      }
      return json_reply(200, json::Json::object());
    }));
    std::string one = drive + (groups ? "/group-shares/([^/]+)" : "/people-shares/([^/]+)");
    auto change = [&state, groups](bool remove) {
      return [&state, groups, remove](const Principal& who, const httplib::Request& req) {
        auto ns = path_id<NamespaceId>(req, 1);
        if (!ns) return refusal_reply(ns.refusal());
        std::string id(req.matches[2]);
        auto& all = state.sharing.shares;
        auto it = std::find_if(all.begin(), all.end(), [&](const ItemShare& s) { return s.id == id && s.drive == *ns && s.account.has_value() != groups; });
        // The person an item is shared with may take it off their own list.
        bool own = remove && it != all.end() && it->account == who.account;
        if (!own) {
          auto d = open_drive(state, *ns, who.account, true);
          if (!d) return refusal_reply(d.refusal());
        }
        if (it == all.end()) return refusal_reply(refuse(404, "not_found", "no such share"));
        if (remove) {
          all.erase(it);
          return empty_reply(204);
        }
        auto b = json_body(req);
        if (!b) return refusal_reply(b.refusal());
        if (kRoles.count(body_text(*b, "role")) == 0) return refusal_reply(refuse(400, "bad_request", "role"));
        it->role = body_text(*b, "role");
        return json_reply(200, share_json(state, *it));
      };
    };
    server.Delete(one, serve(change(true)));
    server.Patch(one, serve(change(false)));
  }

  // Everything the caller shares in a drive (GET people-shares, group-shares).
  for (bool groups : {false, true}) {
    server.Get(drive + (groups ? "/group-shares" : "/people-shares"), serve([&state, groups](const Principal& who, const httplib::Request& req) {
      auto ns = path_id<NamespaceId>(req, 1);
      if (!ns) return refusal_reply(ns.refusal());
      auto d = open_drive(state, *ns, who.account, false);
      if (!d) return refusal_reply(d.refusal());
      json::Json items = json::Json::array();
      for (const ItemShare& s : state.sharing.shares)
        if (s.drive == *ns && s.by == who.account && s.account.has_value() != groups) items.push_back(share_json(state, s));
      return json_reply(200, json::Json{{"items", items}});
    }));
  }

  server.Get(drive + "/shares", serve([&state](const Principal& who, const httplib::Request& req) {
    auto ns = path_id<NamespaceId>(req, 1);
    if (!ns) return refusal_reply(ns.refusal());
    auto d = open_drive(state, *ns, who.account, false);
    if (!d) return refusal_reply(d.refusal());
    std::string node = req.has_param("nodeId") ? req.get_param_value("nodeId") : "";
    json::Json items = json::Json::array();
    for (const PublicLink& l : state.sharing.links)
      if (l.drive == *ns && (node.empty() || l.node.to_string() == node)) items.push_back(link_json(state, l));
    return json_reply(200, json::Json{{"items", items}});
  }));
  server.Post(drive + "/shares", serve([&state](const Principal& who, const httplib::Request& req) {
    auto ns = path_id<NamespaceId>(req, 1);
    if (!ns) return refusal_reply(ns.refusal());
    auto d = open_drive(state, *ns, who.account, true);
    if (!d) return refusal_reply(d.refusal());
    auto b = json_body(req);
    if (!b) return refusal_reply(b.refusal());
    auto node = NodeId::from_str(body_text(*b, "nodeId"));
    const Node* n = node ? (*d)->tree.find(*node) : nullptr;
    if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such item"));
    PublicLink l;
    l.id = "lnk_" + NodeId().to_string();
    l.drive = (*d)->id;
    l.node = n->id;
    l.token = random_token("");
    auto ok = apply_link(plan_of(state, (*d)->organization), *b, l, false);
    if (!ok) return refusal_reply(ok.refusal());
    state.sharing.links.push_back(l);
    return json_reply(201, link_json(state, l));
  }));
  auto link_change = [&state](bool remove) {
    return [&state, remove](const Principal& who, const httplib::Request& req) {
      auto ns = path_id<NamespaceId>(req, 1);
      if (!ns) return refusal_reply(ns.refusal());
      auto d = open_drive(state, *ns, who.account, true);
      if (!d) return refusal_reply(d.refusal());
      std::string id(req.matches[2]);
      auto& all = state.sharing.links;
      auto it = std::find_if(all.begin(), all.end(), [&](const PublicLink& l) { return l.id == id && l.drive == *ns; });
      if (it == all.end()) return refusal_reply(refuse(404, "not_found", "no such link"));
      if (remove) {
        all.erase(it);
        return empty_reply(204);
      }
      auto b = json_body(req);
      if (!b) return refusal_reply(b.refusal());
      PublicLink edited = *it;
      auto ok = apply_link(plan_of(state, (*d)->organization), *b, edited, true);
      if (!ok) return refusal_reply(ok.refusal());
      *it = edited;
      return json_reply(200, link_json(state, *it));
    };
  };
  server.Patch(drive + "/shares/([^/]+)", serve(link_change(false)));
  server.Delete(drive + "/shares/([^/]+)", serve(link_change(true)));

  // Short links: one slug per item, made on first ask.
  // Anyone who may read the item has its short link, also through a share.
  server.Post(drive + "/nodes/([^/]+)/slug", serve([&state](const Principal&, const httplib::Request& req) {
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    auto node = path_id<NodeId>(req, 2);
    if (!node) return refusal_reply(node.refusal());
    const Node* n = (*d)->tree.find(*node);
    if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such item"));
    auto dn = std::make_pair(*d, n);
    std::string slug;
    for (const auto& [s, at] : state.sharing.slugs)
      if (at.drive == dn.first->id && at.node == dn.second->id) slug = s;
    if (slug.empty()) {
      do slug = new_slug();
      while (state.sharing.slugs.count(slug) != 0);
      state.sharing.slugs.emplace(slug, ShortLink{dn.first->id, dn.second->id});
    }
    return json_reply(200, json::Json{{"slug", slug}, {"url", state.base_url + "/f/" + slug}});
  }));
  server.Get(R"(/v1/links/([^/]+))", serve([&state](const Principal& who, const httplib::Request& req) {
    auto at = state.sharing.slugs.find(std::string(req.matches[1]));
    Drive* d = at == state.sharing.slugs.end() ? nullptr : state.drives.find(at->second.drive);
    const Node* n = d ? d->tree.find(at->second.node) : nullptr;
    if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such link"));
    bool member = d->roles.count(who.account) != 0;
    std::optional<NodeId> root = shared_root(state, *d, n->id, who.account);
    if (!member && !root) return refusal_reply(refuse(404, "not_found", "no such link"));
    json::Json out{{"organizationId", d->organization.to_string()},
                   {"namespaceId", d->id.to_string()},
                   {"nodeId", n->id.to_string()},
                   {"kind", n->is_folder() ? "folder" : "file"},
                   {"parentId", n->parent ? json::Json(n->parent->to_string()) : json::Json()},
                   {"archived", false},
                   {"member", member}};
    if (root) out["sharedRootId"] = root->to_string();
    return json_reply(200, out);
  }));

  // File requests.
  server.Get(org + "/file-requests", serve([&state, org_of](const Principal& who, const httplib::Request& req) {
    auto o = org_of(req, who);
    if (!o) return refusal_reply(o.refusal());
    std::string status = req.has_param("status") ? req.get_param_value("status") : "all";
    json::Json items = json::Json::array();
    for (const FileRequestRecord& r : state.sharing.requests) {
      const Drive* d = state.drives.find(r.drive);
      if (d == nullptr || d->organization != *o || d->roles.count(who.account) == 0) continue;
      std::string s = request_state(state, r);
      if (status == "all" || (status == "open" && s == "open") || (status == "closed" && s != "open")) items.push_back(request_json(state, r));
    }
    return json_reply(200, json::Json{{"items", items}});
  }));
  server.Post(drive + "/file-requests", serve([&state](const Principal& who, const httplib::Request& req) {
    auto ns = path_id<NamespaceId>(req, 1);
    if (!ns) return refusal_reply(ns.refusal());
    auto d = open_drive(state, *ns, who.account, true);
    if (!d) return refusal_reply(d.refusal());
    SharingPlan plan = plan_of(state, (*d)->organization);
    if (plan.features.count("fileRequests") == 0) return refusal_reply(refuse(402, "plan_required", "file requests"));
    auto b = json_body(req);
    if (!b) return refusal_reply(b.refusal());
    auto folder = NodeId::from_str(body_text(*b, "folderId"));
    if (!folder || !(*d)->tree.live_folder(*folder)) return refusal_reply(refuse(400, "not_a_folder"));
    FileRequestRecord r;
    r.id = "req_" + NodeId().to_string();
    r.drive = (*d)->id;
    r.folder = *folder;
    r.creator = who.account;
    r.token = random_token("");
    auto ok = apply_request(plan, *b, r, false);
    if (!ok) return refusal_reply(ok.refusal());
    state.sharing.requests.push_back(r);
    return json_reply(201, request_json(state, r));
  }));
  auto on_request = [&state](const std::function<Reply(Drive&, FileRequestRecord&, const httplib::Request&)>& fn) {
    return [&state, fn](const Principal& who, const httplib::Request& req) {
      auto at = caller_request(state, who, req);
      if (!at) return refusal_reply(at.refusal());
      return fn(*at->first, *at->second, req);
    };
  };
  const std::string one = drive + "/file-requests/([^/]+)";
  server.Put(one, serve(on_request([&state](Drive& d, FileRequestRecord& r, const httplib::Request& req) {
    auto b = json_body(req);
    if (!b) return refusal_reply(b.refusal());
    FileRequestRecord edited = r;
    auto ok = apply_request(plan_of(state, d.organization), *b, edited, true);
    if (!ok) return refusal_reply(ok.refusal());
    r = edited;
    return json_reply(200, request_json(state, r));
  })));
  server.Delete(one, serve(on_request([&state](Drive&, FileRequestRecord& r, const httplib::Request&) {
    auto& all = state.sharing.requests;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const FileRequestRecord& x) { return x.id == r.id; }), all.end());
    return empty_reply(204);
  })));
  for (bool close : {true, false}) {
    server.Post(one + (close ? "/close" : "/reopen"), serve(on_request([&state, close](Drive&, FileRequestRecord& r, const httplib::Request&) {
      r.closed = close;
      return json_reply(200, request_json(state, r));
    })));
  }
}

json::Json plan_json(const State& state, const OrganizationId& org) {
  SharingPlan plan = plan_of(state, org);
  return json::Json{{"planFeatures", plan.features}, {"largestFile", plan.largest_file}};
}

}  // namespace drive::fake

namespace drive::fake {

// /__control/ steps of sharing tests (only with --control):
//   POST plan {organizationId, features: [names], largestFile?}
//   POST people {organizationId, accountId}: the account joins the organization's people
//   POST groups {organizationId, name, accountIds?} -> {id}
void add_sharing_controls(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  auto post = [&state, &server](const char* path, std::function<json::Json(State&, const json::Json&)> fn) {
    server.Post(std::string("/__control/") + path, [&state, fn](const httplib::Request& req, httplib::Response& res) {
      auto body = json_body(req);
      try {
        if (!body) throw std::invalid_argument("the body is not a JSON object");
        std::lock_guard lock(state.mutex);
        res.set_content(fn(state, *body).dump(), "application/json");
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(json::Json{{"code", "bad_request"}, {"detail", e.what()}}.dump(), "application/json");
      }
    });
  };
  auto id = [](const json::Json& b, const char* key) {
    auto it = b.find(key);
    if (it == b.end() || !it->is_string()) throw std::invalid_argument(std::string("missing ") + key);
    return it->get<std::string>();
  };
  auto org = [id](const json::Json& b) {
    auto o = OrganizationId::from_str(id(b, "organizationId"));
    if (!o) throw std::invalid_argument("malformed organizationId");
    return *o;
  };
  auto account = [](const std::string& text) {
    auto a = AccountId::from_str(text);
    if (!a) throw std::invalid_argument("malformed account id");
    return *a;
  };
  post("plan", [org](State& st, const json::Json& b) {
    SharingPlan plan;
    for (const auto& f : b.value("features", json::Json::array())) plan.features.insert(f.get<std::string>());
    plan.largest_file = b.value("largestFile", Sharing::kDefaultLargestFile);
    st.sharing.plans[org(b)] = plan;
    return json::Json::object();
  });
  post("people", [org, id, account](State& st, const json::Json& b) {
    st.sharing.people[org(b)].insert(account(id(b, "accountId")));
    return json::Json::object();
  });
  post("groups", [org, account](State& st, const json::Json& b) {
    Group g{"grp_" + NodeId().to_string(), org(b), b.value("name", std::string("Group")), {}};
    for (const auto& a : b.value("accountIds", json::Json::array())) g.members.insert(account(a.get<std::string>()));
    st.sharing.groups.push_back(g);
    return json::Json{{"id", g.id}};
  });
}

}  // namespace drive::fake
