// Public links of an item and short links.
//
// Choices of this service: a link feature the plan lacks is 402
// "plan_required"; an "edit" link without a password or expiry is 400
// "bad_request"; anyone who may read an item, also through a share, gets
// its short link; short links resolve for members of the drive and for
// accounts an ancestor was shared with, and are 404 for anyone else.
#include <algorithm>
#include <random>

#include "drive/core/time.h"
#include "page_edges.h"
#include "routes.h"
#include "share_access.h"
#include "sharing_routes.h"
#include "tokens.h"

namespace drive::fake {

namespace {

const std::set<std::string, std::less<>> kPermissions = {"view", "download", "edit"};

std::string new_slug() {
  static const std::string kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  static std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(kAlphabet[rng() % kAlphabet.size()]);
  return out;
}

// The password itself stays out of the reply, which only says whether there is one. An unset
// expiry or download limit is sent as null, so these keys are present either way.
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
  // A link can name a drive or node that is no longer found; it is then listed with an empty name.
  // There is no live() test, so an item that is in the tree but not live still shows its name.
  const Drive* d = state.drives.find(l.drive);
  const Node* n = d ? d->tree.find(l.node) : nullptr;
  out["nodeName"] = n ? n->name : "";
  return out;
}

// The link fields of a create or an edit, checked against the plan.
Outcome<bool> apply_link(const SharingPlan& plan, const json::Json& b, PublicLink& l, bool editing) {
  // True when the plan has the feature, so the refusals below test `!need(...)`. Fields are
  // written to `l` as they pass, and a later refusal leaves it half changed. Callers must
  // therefore pass a scratch link and store it only on success.
  auto need = [&](const char* feature) { return plan.features.count(feature) != 0; };
  if (b.contains("permission")) {
    std::string p = body_text(b, "permission");
    if (kPermissions.count(p) == 0) return refuse(400, "bad_request", "permission");
    // A link that already is "edit" may send the same permission again without the feature, so a
    // client can send back the whole form.
    if (p == "edit" && !need("linkEdit") && l.permission != "edit") return refuse(402, "plan_required", "edit links");
    l.permission = p;
  }
  // An empty password counts as not sent and keeps the old one. Removing it takes removePassword,
  // which only an edit honours and which loses to a new password in the same body.
  if (!body_text(b, "password").empty()) {
    if (!need("passwordLinks")) return refuse(402, "plan_required", "password links");
    if (characters(body_text(b, "password")) < 6) return refuse(400, "bad_request", "password too short");
    l.password = body_text(b, "password");
  } else if (editing && b.value("removePassword", false)) {
    l.password.clear();
  }
  // A missing key keeps the expiry, null clears it and a time sets it. Clearing needs no plan
  // feature.
  if (b.contains("expiresAt")) {
    if (b["expiresAt"].is_null()) l.expires_ms.reset();
    else {
      auto at = time::parse_rfc3339(body_text(b, "expiresAt"));
      if (!at) return refuse(400, "bad_request", "expiresAt");
      // Parsed times are compared, not their text, so sending back the current expiry passes
      // without the feature even if it is spelled differently.
      if (!need("linkExpiry") && l.expires_ms != at) return refuse(402, "plan_required", "link expiry");
      l.expires_ms = at;
    }
  }
  if (b.contains("maxDownloads")) {
    if (b["maxDownloads"].is_null()) l.max_downloads.reset();
    else {
      // Only JSON integers from 1 to 1,000,000 pass, so 5.0 and "5" are refused. Unlike the
      // expiry, sending the current limit again still needs the feature.
      if (!b["maxDownloads"].is_number_integer()) return refuse(400, "bad_request", "maxDownloads");
      auto n = b["maxDownloads"].get<std::int64_t>();
      if (n < 1 || n > 1'000'000) return refuse(400, "bad_request", "maxDownloads");
      if (!need("linkMaxDownloads")) return refuse(402, "plan_required", "download limits");
      l.max_downloads = n;
    }
  }
  // Both texts follow the same rules. The value is trimmed first, so one of only blanks clears the
  // field. Clearing it or sending it unchanged needs no plan feature.
  for (auto [key, field] : {std::pair{"message", &l.message}, std::pair{"privateNote", &l.private_note}}) {
    if (!b.contains(key)) continue;
    std::string v = trimmed(body_text(b, key));
    if (characters(v) > 1000) return refuse(400, "bad_request", key);
    if (!v.empty() && v != *field && !need("linkNotes")) return refuse(402, "plan_required", "link notes");
    *field = v;
  }
  if (editing && b.value("resetDownloads", false)) l.downloads = 0;
  // Checked last, on the merged link and not on the request. Making a link "edit" and giving it an
  // expiry in one body passes, while removePassword on an edit link without an expiry is refused.
  if (l.permission == "edit" && l.password.empty() && !l.expires_ms) return refuse(400, "bad_request", "an edit link needs a password or an expiry");
  return true;
}

// The drive's links, or with ?nodeId= one item's.
Reply list_links(State& state, const Principal& who, const httplib::Request& req) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return refusal_reply(ns.refusal());
  auto d = open_drive(state, *ns, who.account, false);
  if (!d) return refusal_reply(d.refusal());
  // The id is compared as text, so a malformed nodeId gives an empty list and no 400. An empty
  // value lists the whole drive.
  std::string node = req.has_param("nodeId") ? req.get_param_value("nodeId") : "";
  json::Json items = json::Json::array();
  for (const PublicLink& l : state.sharing.links)
    if (l.drive == *ns && (node.empty() || l.node.to_string() == node)) items.push_back(link_json(state, l));
  return json_reply(200, json::Json{{"items", items}});
}

Reply create_link(State& state, const Principal& who, const httplib::Request& req) {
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
  // With `editing` false, removePassword and resetDownloads in the body are ignored. The link
  // joins the list only after this check, so a refused create leaves nothing behind.
  auto ok = apply_link(plan_of(state, (*d)->organization), *b, l, false);
  if (!ok) return refusal_reply(ok.refusal());
  state.sharing.links.push_back(l);
  return json_reply(201, link_json(state, l));
}

// Edits one link (or, with `remove`, removes it).
Reply change_link(State& state, const Principal& who, const httplib::Request& req, bool remove) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return refusal_reply(ns.refusal());
  auto d = open_drive(state, *ns, who.account, true);
  if (!d) return refusal_reply(d.refusal());
  std::string id(req.matches[2]);
  auto& all = state.sharing.links;
  // The drive must match as well as the id. Otherwise write access to one drive would be enough to
  // change a link of another.
  auto it = std::find_if(all.begin(), all.end(), [&](const PublicLink& l) { return l.id == id && l.drive == *ns; });
  if (it == all.end()) return refusal_reply(refuse(404, "not_found", "no such link"));
  if (remove) {
    all.erase(it);
    return empty_reply(204);
  }
  auto b = json_body(req);
  if (!b) return refusal_reply(b.refusal());
  // The changes go to a copy because apply_link may refuse after it has set some fields. The
  // stored link is replaced only when all of them pass.
  PublicLink edited = *it;
  auto ok = apply_link(plan_of(state, (*d)->organization), *b, edited, true);
  if (!ok) return refusal_reply(ok.refusal());
  *it = edited;
  return json_reply(200, link_json(state, *it));
}

// One slug per item, made on first ask.
Reply short_link(State& state, const Principal&, const httplib::Request& req) {
  auto d = caller_drive(state, req, false);
  if (!d) return refusal_reply(d.refusal());
  auto node = path_id<NodeId>(req, 2);
  if (!node) return refusal_reply(node.refusal());
  const Node* n = (*d)->tree.find(*node);
  if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such item"));
  auto dn = std::make_pair(*d, n);
  std::string slug;
  // The map is keyed by slug, so finding an item's slug means walking all of it.
  for (const auto& [s, at] : state.sharing.slugs)
    if (at.drive == dn.first->id && at.node == dn.second->id) slug = s;
  if (slug.empty()) {
    // Draws again while the slug is in use, since emplace would not replace the entry and the
    // reply would name another item's slug.
    do slug = new_slug();
    while (state.sharing.slugs.count(slug) != 0);
    state.sharing.slugs.emplace(slug, ShortLink{dn.first->id, dn.second->id});
  }
  return json_reply(200, json::Json{{"slug", slug}, {"url", state.base_url + "/f/" + slug}});
}

// An unknown slug, a missing drive, an item that is not live and a caller without access all get
// the same 404, so the reply does not reveal that a slug exists.
Reply resolve_short_link(State& state, const Principal& who, const httplib::Request& req) {
  auto at = state.sharing.slugs.find(std::string(req.matches[1]));
  Drive* d = at == state.sharing.slugs.end() ? nullptr : state.drives.find(at->second.drive);
  const Node* n = d ? d->tree.find(at->second.node) : nullptr;
  if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such link"));
  bool member = d->roles.count(who.account) != 0;
  // Looked up for members too, because a member can also have the item through a share and the
  // reply then carries sharedRootId as well.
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
}

}  // namespace

void add_link_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  server.Get(drive + "/shares", serve_sharing(state, list_links));
  server.Post(drive + "/shares", serve_sharing(state, create_link));
  // `remove` is captured by value because the handlers run long after this loop has ended. The
  // link id is capture group 2, after the drive id in group 1; another group before it would break
  // change_link.
  for (bool remove : {false, true}) {
    auto change = serve_sharing(state, [remove](State& st, const Principal& who, const httplib::Request& req) {
      return change_link(st, who, req, remove);
    });
    if (remove) server.Delete(drive + "/shares/([^/]+)", change);
    else server.Patch(drive + "/shares/([^/]+)", change);
  }
  server.Post(drive + "/nodes/([^/]+)/slug", serve_sharing(state, short_link));
  server.Get(R"(/v1/links/([^/]+))", serve_sharing(state, resolve_short_link));
}

}  // namespace drive::fake
