// The list screens' calls on items: copy, archive and star (one item or in
// bulk), and the lists of starred, recent and archived items.
//
// Choices of this service: a copy placed where its name is taken is named
// "{stem} (copy)" (then "(copy 2)", ...) before the extension; a bulk
// entry names its item as {"namespaceId", "nodeId"} and is answered in
// the same order; recent files are those the caller opened and the files
// changed in the caller's drives, newest first, each file once; the home
// activity is the change feeds of the caller's drives, newest first.
#include <algorithm>
#include <charconv>
#include <mutex>

#include "drive/core/time.h"
#include "list_routes.h"
#include "node_ops.h"
#include "page_edges.h"

namespace drive::fake {

namespace {

// Returns the name itself when it is free. Otherwise the last dot splits it: "report.pdf" becomes
// "report (copy).pdf", then "report (copy 2).pdf", and "a.tar.gz" becomes "a.tar (copy).gz". A
// name whose only dot comes first, like ".env", has no extension and becomes ".env (copy)". Folder
// names are split the same way. After 999 taken candidates the copy is refused.
Outcome<std::string> rule_name(const State& state, const Drive& d, const NodeId& parent, const std::string& name) {
  if (d.tree.holder(parent, name, std::nullopt, state.case_insensitive) == nullptr) return name;
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
  for (int n = 1; n < 1000; ++n) {
    std::string candidate = stem + (n == 1 ? " (copy)" : " (copy " + std::to_string(n) + ")") + ext;
    if (d.tree.holder(parent, candidate, std::nullopt, state.case_insensitive) == nullptr) return candidate;
  }
  return refuse(409, "name_taken", "no free name for the copy");
}

// Copies `source` (a file, or a folder with its live subtree) under `parent`.
Outcome<ApiNode> copy_node(State& state, Drive& d, const Actor& actor, const NodeId& source, const NodeId& id,
                           const NodeId& parent) {
  const Node* from = d.tree.find(source);
  if (from == nullptr || !from->live()) return refuse(404, "not_found", "no such node");
  if (source == d.tree.root()) return refuse(403, "root_folder", "the drive's root cannot be copied");
  if (!d.tree.live_folder(parent)) return refuse(404, "parent_not_found", "no such folder");
  if (from->is_folder() && d.tree.within(parent, source))
    return refuse(409, "move_into_self", "a folder cannot be copied into itself");
  if (d.tree.find(id) != nullptr) return refuse(409, "id_taken", "another item has this id");
  auto name = rule_name(state, d, parent, from->name);
  if (!name) return name.refusal();
  auto place = check_place(state, d, parent, *name, std::nullopt);
  if (!place) return place.refusal();

  // A queue of old and new ids that grows while it is walked. Children are added only once their
  // folder is stored, so each parent is copied before its children. The top copy gets the id the
  // caller chose, and the ones below get fresh ids.
  std::vector<std::pair<NodeId, NodeId>> pending{{source, id}};
  std::map<NodeId, NodeId> copied;
  std::optional<ApiNode> top;
  for (std::size_t at = 0; at < pending.size(); ++at) {
    // Taken by value, since the emplace_back at the end of the loop can reallocate `pending` and
    // would leave references dangling.
    auto [old_id, new_id] = pending[at];
    const Node* old = d.tree.find(old_id);
    if (old == nullptr || !old->live()) continue;
    Node n;
    n.id = new_id;
    // The top copy goes under the requested parent. For the rest, `copied` maps the old parent to
    // its copy; at() cannot miss, because a child is queued only after its folder was entered
    // there.
    n.parent = at == 0 ? parent : copied.at(*old->parent);
    n.kind = old->kind;
    // Only the top copy can meet a taken name. Everything below lands in a new folder and keeps
    // its name.
    n.name = at == 0 ? *name : old->name;
    n.updated_ms = state.now();
    if (old->revision) {
      auto r = d.revisions.find(*old->revision);
      if (r != d.revisions.end()) {
        // The copy gets a revision of its own, with a new id, node and creation time and the other
        // fields as they were, so the two items do not share a revision record.
        Revision copy = r->second;
        copy.id = RevisionId();
        copy.node = new_id;
        copy.created_ms = n.updated_ms;
        n.revision = copy.id;
        d.revisions.emplace(copy.id, std::move(copy));
      }
    }
    // Only direct children are wanted here, so the subtree is filtered by parent; deeper items
    // follow when their own folder is reached. This is done before the insert, after which `old`
    // is not used again.
    std::vector<NodeId> kids;
    if (old->is_folder())
      for (const NodeId& each : d.tree.subtree(old_id))
        if (const Node* k = d.tree.find(each); k != nullptr && k->parent == old_id && k->live()) kids.push_back(each);
    Node& stored = d.tree.insert(std::move(n));
    copied.emplace(old_id, new_id);
    // Each copied item gets its own Create change, parents before children, so a client replaying
    // them in order knows a folder before its contents.
    record(state, d, ChangeOp::Create, stored, actor);
    if (at == 0) top = api_node(d, stored);
    for (const NodeId& k : kids) pending.emplace_back(k, NodeId());
  }
  // Set on the first pass, since the source was found live above.
  return *top;
}

// Sets or clears the archive flag or the caller's star on one live node:
// "done", "unchanged", or a failure reason.
std::string mark(State& state, const AccountId& account, Drive& d, const NodeId& id, bool archive, bool on) {
  // The root and items that are not live can be neither marked nor unmarked, so a mark on an item
  // that is no longer live stays in the map. The lists leave it out when they are read.
  const Node* n = d.tree.find(id);
  if (n == nullptr || !n->live()) return "not_found";
  if (id == d.tree.root()) return "root_folder";
  if (archive) {
    // The archive flag is one per item for all accounts, while stars are kept per account. Setting
    // a mark that is already there returns before the write, so the first time stays and the item
    // does not move up in its list.
    bool has = state.lists.archived.count(id) != 0;
    if (has == on) return "unchanged";
    if (on) state.lists.archived[id] = state.now();
    else state.lists.archived.erase(id);
    return "done";
  }
  auto& mine = state.lists.favorites[account];
  bool has = mine.count(id) != 0;
  if (has == on) return "unchanged";
  if (!on) {
    mine.erase(id);
    return "done";
  }
  // Tested only when a star would be added, so at the limit a star can still be removed, and
  // starring a starred item is "unchanged".
  if (mine.size() >= ListsModel::kFavoriteLimit) return "favorite_limit";
  mine[id] = Starred{d.id, state.now()};
  return "done";
}

// `archive` also sets the access asked of caller_drive: archiving needs what a copy needs,
// starring only what a read needs. "done" and "unchanged" both answer 200 with the item, so a
// client can safely repeat the call.
Reply single_mark(State& state, const httplib::Request& req, bool archive, bool on) {
  Actor actor;
  auto d = caller_drive(state, req, archive, &actor);
  if (!d) return refusal_reply(d.refusal());
  auto id = path_id<NodeId>(req, 2);
  if (!id) return refusal_reply(id.refusal());
  std::string status = mark(state, actor.account, **d, *id, archive, on);
  if (status == "not_found") return refusal_reply(refuse(404, "not_found", "no such node"));
  if (status == "root_folder") return refusal_reply(refuse(403, "root_folder", "the drive's root cannot change"));
  if (status == "favorite_limit") return refusal_reply(refuse(409, "favorite_limit", "too many starred items"));
  return json_reply(200, list_item(state, actor.account, **d, *(*d)->tree.find(*id)));
}

// Entries are applied one by one with no rollback: a failed one is reported in its row and the
// others still count. An item named twice is "done" first and "unchanged" the second time.
Reply bulk_mark(State& state, const httplib::Request& req, bool archive) {
  auto read = json_body(req);
  if (!read) return refusal_reply(read.refusal());
  const json::Json& body = *read;
  const char* flag = archive ? "archived" : "favorite";
  if (!body.contains("items") || !body["items"].is_array() || !body.contains(flag) ||
      !body[flag].is_boolean())
    return refusal_reply(refuse(400, "bad_request", std::string("items and ") + flag));
  if (body["items"].size() > ListsModel::kBulkLimit)
    return refusal_reply(refuse(400, "too_many_items", "at most 100 items per call"));
  auto call = org_call(state, req, true);
  if (!call) return refusal_reply(call.refusal());
  bool on = body[flag].get<bool>();
  json::Json results = json::Json::array();
  for (const auto& item : body["items"]) {
    // An entry that is not an object still gets a row, with empty ids, so that row i of the
    // results answers entry i of the request.
    json::Json entry{{"namespaceId", item.is_object() ? item.value("namespaceId", "") : ""},
                     {"nodeId", item.is_object() ? item.value("nodeId", "") : ""}};
    auto ns = NamespaceId::from_str(entry["namespaceId"].get<std::string>());
    auto id = NodeId::from_str(entry["nodeId"].get<std::string>());
    // An unreadable namespace id gives end(), the same as a drive outside this organization, so
    // one test below covers both as "not_found".
    auto drive = ns ? std::find_if(call->drives.begin(), call->drives.end(), [&](Drive* d) { return d->id == *ns; })
                    : call->drives.end();
    std::string status = "not_found";
    if (id && drive != call->drives.end()) {
      // at() throws if the caller has no role in the drive, so org_call must list only drives with
      // one. Viewers may star items but not archive them.
      bool viewer = (*drive)->roles.at(call->who.account) == "viewer";
      status = archive && viewer ? "forbidden" : mark(state, call->who.account, **drive, *id, archive, on);
    }
    if (status == "done" || status == "unchanged") {
      entry["status"] = status;
    } else {
      entry["status"] = "failed";
      entry["reason"] = status;
    }
    results.push_back(std::move(entry));
  }
  return json_reply(200, json::Json{{"results", std::move(results)}});
}

}  // namespace

// A limit above `max` is cut down to it, while one below 1 is refused. The page token is the
// decimal offset of the next row and must be digits to its end, so "12x", an empty token or a
// number too large for the offset is refused.
Outcome<PageWindow> page_window(const httplib::Request& req, std::size_t fallback, std::size_t max) {
  PageWindow w;
  auto limit = int_param(req, "limit", static_cast<std::int64_t>(fallback));
  if (!limit) return limit.refusal();
  if (*limit < 1) return refuse(400, "bad_request", "limit must be at least 1");
  w.limit = std::min(static_cast<std::size_t>(*limit), max);
  if (req.has_param("pageToken")) {
    std::string t = req.get_param_value("pageToken");
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), w.offset);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      return refuse(400, "invalid_page_token", "malformed page token");
  }
  return w;
}

// `all` is the whole list in its final order. With 120 rows and a limit of 50, offset 50 gives
// rows 50 to 99 and the token "100"; the next page gives rows 100 to 119 and no token, which ends
// the paging. The list is built anew for each call, so a change between two pages can shift rows.
json::Json window_body(std::vector<json::Json> all, const PageWindow& window) {
  json::Json items = json::Json::array();
  std::size_t end = std::min(all.size(), window.offset + window.limit);
  for (std::size_t i = window.offset; i < end; ++i) items.push_back(std::move(all[i]));
  json::Json body{{"items", std::move(items)}};
  if (end < all.size()) body["nextPageToken"] = std::to_string(end);
  return body;
}

// The organization id is capture group 1 of the path or the organizationId parameter. An
// organization in which the caller reaches no drive answers 404, just like an unknown one. The
// drive pointers lead into the state, so they may be used only under its lock.
Outcome<OrgCall> org_call(State& state, const httplib::Request& req, bool from_path) {
  auto who = authorize(state, req);
  if (!who) return who.refusal();
  std::string text = from_path ? std::string(req.matches[1]) : req.get_param_value("organizationId");
  auto org = OrganizationId::from_str(text);
  if (!org) return refuse(400, "bad_request", "organization id");
  OrgCall call{*who, *org, {}};
  // Looked up again by id to get the non-const pointer that OrgCall holds.
  for (const Drive* d : state.drives.reachable(who->account))
    if (d->organization == *org) call.drives.push_back(state.drives.find(d->id));
  if (call.drives.empty()) return refuse(404, "not_found", "no such organization");
  return call;
}

// Runs `fn` with state.mutex held for the whole call, so the handlers below read and change the
// state without a lock of their own. The reply is passed to the server after the lock is released.
// A reply without a content type is sent with no body.
httplib::Server::Handler locked_route(State& state, Handler fn) {
  return [&state, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      std::lock_guard lock(state.mutex);
      r = fn(req);
    }
    res.status = r.status;
    if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
  };
}

// Sorts before cutting the page, so the order runs across pages. The sort is stable: rows with
// equal times keep the order they came in, and pages do not swap them between calls.
json::Json newest_first(std::vector<std::pair<std::int64_t, json::Json>> rows, const PageWindow& window) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<json::Json> all;
  for (auto& [at, row] : rows) all.push_back(std::move(row));
  return window_body(std::move(all), window);
}

// Each handler here goes through locked_route. The drive or organization id is capture group 1 and
// an item id is group 2, which is what the path_id calls and org_call count on.
void add_list_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  const std::string org = R"(/v1/organizations/([^/]+))";
  auto locked = [&state](Handler fn) { return locked_route(state, std::move(fn)); };

  server.Post(drive + "/nodes/([^/]+)/copy", locked([&state](const httplib::Request& req) {
    Actor actor;
    auto d = caller_drive(state, req, true, &actor);
    if (!d) return refusal_reply(d.refusal());
    auto source = path_id<NodeId>(req, 2);
    if (!source) return refusal_reply(source.refusal());
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    // The client picks the copy's id. A repeat of a copy that went through is therefore refused as
    // "id_taken" and does not make a second copy.
    auto id = NodeId::from_str(body_text(*body, "id"));
    auto parent = NodeId::from_str(body_text(*body, "parentId"));
    if (!id || !parent) return refusal_reply(refuse(400, "bad_request", "id and parentId"));
    return reply_or(copy_node(state, **d, actor, *source, *id, *parent), 201);
  }));

  // Each pass adds PUT to set, DELETE to clear and the bulk POST, first for archive and then for
  // stars. `archive` is captured by value, as the handlers outlive the loop.
  for (bool archive : {true, false}) {
    std::string path = drive + "/nodes/([^/]+)/" + (archive ? "archive" : "favorite");
    server.Put(path, locked([&state, archive](const httplib::Request& req) { return single_mark(state, req, archive, true); }));
    server.Delete(path, locked([&state, archive](const httplib::Request& req) { return single_mark(state, req, archive, false); }));
    server.Post(org + (archive ? "/bulk/archive" : "/bulk/favorites"),
                locked([&state, archive](const httplib::Request& req) { return bulk_mark(state, req, archive); }));
  }

  server.Get(drive + "/archived", locked([&state](const httplib::Request& req) {
    Actor actor;
    auto d = caller_drive(state, req, false, &actor);
    if (!d) return refusal_reply(d.refusal());
    auto window = page_window(req, 50, 1000);
    if (!window) return refusal_reply(window.refusal());
    std::vector<std::pair<std::int64_t, json::Json>> rows;
    // The map holds the archived items of all drives. Looking each id up in this drive's tree
    // drops those of the others.
    for (const auto& [id, at] : state.lists.archived)
      if (const Node* n = (*d)->tree.find(id); n != nullptr && n->live())
        rows.emplace_back(at, list_item(state, actor.account, **d, *n));
    return json_reply(200, newest_first(std::move(rows), *window));
  }));

  server.Get("/v1/favorites", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, false);
    if (!call) return refusal_reply(call.refusal());
    auto window = page_window(req, 50, 1000);
    if (!window) return refusal_reply(window.refusal());
    std::vector<std::pair<std::int64_t, json::Json>> rows;
    for (const auto& [id, star] : state.lists.favorites[call->who.account]) {
      const auto& wanted = star.drive;  // clang 14 captures no structured binding
      // Stars in another organization, or in a drive the caller no longer reaches, are skipped but
      // stay stored, so they show again once the drive is reachable.
      auto d = std::find_if(call->drives.begin(), call->drives.end(), [&](Drive* x) { return x->id == wanted; });
      const Node* n = d == call->drives.end() ? nullptr : (*d)->tree.find(id);
      if (n == nullptr || !n->live()) continue;
      rows.emplace_back(star.at_ms, json::Json{{"item", list_item(state, call->who.account, **d, *n)},
                                               {"namespaceId", (*d)->id.to_string()},
                                               {"starredAt", time::rfc3339(star.at_ms)}});
    }
    return json_reply(200, newest_first(std::move(rows), *window));
  }));

  server.Get("/v1/home/recent", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, false);
    if (!call) return refusal_reply(call.refusal());
    auto window = page_window(req, 50, 1000);
    if (!window) return refusal_reply(window.refusal());
    std::string type = req.get_param_value("type");
    std::string reason = req.get_param_value("reason");
    struct Row {
      std::int64_t at;
      std::string reason;
      Drive* drive;
      const Node* node;
    };
    // One row per file, the newest offer winning. A file opened at 100 and changed at 200 is
    // listed once, as "modified" at 200. On equal times the first offer stays, which is "opened",
    // since each drive offers those first.
    std::map<NodeId, Row> latest;
    auto offer = [&](Row row) {
      auto [it, fresh] = latest.emplace(row.node->id, row);
      if (!fresh && it->second.at < row.at) it->second = row;
    };
    for (Drive* d : call->drives) {
      for (const Opened& o : state.lists.opened[call->who.account])
        if (const Node* n = d->id == o.drive ? d->tree.find(o.node) : nullptr; n != nullptr && n->live() && !n->is_folder())
          if (reason.empty() || reason == "opened") offer(Row{o.at_ms, "opened", d, n});
      // The reason is applied before the offers are merged. Applied afterwards, ?reason=opened
      // would lose a file whose later change had replaced its "opened" row. An unknown reason
      // matches neither and gives an empty list.
      if (reason.empty() || reason == "modified")
        for (const Node* n : d->tree.live_page(std::nullopt, std::nullopt, SIZE_MAX))
          if (!n->is_folder() && n->revision) offer(Row{n->updated_ms, "modified", d, n});
    }
    std::vector<Row> rows;
    for (auto& [id, row] : latest)
      if (type.empty() || search_type(*row.drive, *row.node) == type) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.at > b.at; });
    std::vector<json::Json> all;
    for (const Row& r : rows)
      all.push_back(json::Json{{"item", list_item(state, call->who.account, *r.drive, *r.node)},
                               {"namespaceId", r.drive->id.to_string()},
                               {"reason", r.reason},
                               {"at", time::rfc3339(r.at)}});
    return json_reply(200, window_body(std::move(all), *window));
  }));

  server.Get("/v1/home/activity", locked([&state](const httplib::Request& req) {
    auto call = org_call(state, req, false);
    if (!call) return refusal_reply(call.refusal());
    auto window = page_window(req, 10, 100);
    if (!window) return refusal_reply(window.refusal());
    std::vector<std::pair<std::int64_t, json::Json>> rows;
    for (Drive* d : call->drives) {
      // A feed that no longer accepts position 0 cannot be read from its start, so that drive is
      // left out while the others are still listed.
      if (!d->feed.accepts(0)) continue;
      for (const Change& c : d->feed.after(0, static_cast<std::size_t>(d->feed.head()))) {
        // A change with a missing or unreadable time counts as 0 and sorts to the end.
        std::int64_t at = c.node.updated_at ? time::parse_rfc3339(*c.node.updated_at).value_or(0) : 0;
        // Sequence numbers are counted per drive, so the drive's id goes in front to keep rows
        // from two drives apart.
        rows.emplace_back(at, json::Json{{"id", d->id.to_string() + ":" + std::to_string(c.seq)},
                                         {"action", op_action(c.op)},
                                         {"at", c.node.updated_at.value_or("")},
                                         {"name", c.node.name},
                                         {"nodeId", c.node.id.to_string()},
                                         {"kind", c.node.kind == NodeKind::Folder ? "folder" : "file"},
                                         {"namespaceId", d->id.to_string()}});
      }
    }
    return json_reply(200, newest_first(std::move(rows), *window));
  }));
}

}  // namespace drive::fake
