// An item's details for the file screens: versions (pages of 50,
// restoring one as a new revision), the item's activity and the user's own
// trash period; tags (routes_tags.cpp) and comments (routes_comments.cpp)
// join here (short links are the sharing routes').
//
// Choices of this service: activity is the node's change feed entries
// followed by what these routes recorded, oldest first.
#include <algorithm>
#include <mutex>

#include "detail_routes.h"
#include "drive/core/time.h"
#include "node_ops.h"
#include "page_edges.h"
#include "wire.h"

namespace drive::fake {

httplib::Server::Handler on_drive(State& state, bool write, DetailFn fn) {
  return [&state, write, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    send(res, with_drive(state, req, write, [&](Drive& d, const Actor& a) { return fn(state, d, a, req); }));
  };
}

// The live node of the path's second id.
Outcome<Node*> path_node(Drive& d, const httplib::Request& req) {
  auto id = path_id<NodeId>(req, 2);
  if (!id) return id.refusal();
  Node* n = d.tree.find(*id);
  // A trashed node counts as missing. node_activity does its own lookup for this reason, so that a
  // trashed item still shows its history.
  if (n == nullptr || !n->live()) return refuse(404, "not_found", "no such item");
  return n;
}

// An unknown account gives an empty name, so an old entry can still be listed.
std::string name_of(State& state, const AccountId& id) {
  const Account* a = state.accounts.account(id);
  return a == nullptr ? std::string() : a->name;
}

// Appends with the present time, which keeps each node's entries oldest first. The caller must
// hold the lock.
void note(State& state, const NodeId& node, std::string action, const Actor& a, std::string detail) {
  state.details.activity[node].push_back(ActivityEntry{std::move(action), a.account, state.now(), std::move(detail)});
}

// The switch has no default, so a compiler can warn when a ChangeOp is added without a word here.
// The last return covers values outside the enum.
const char* op_action(ChangeOp op) {
  switch (op) {
    case ChangeOp::Create: return "created";
    case ChangeOp::Update: return "edited";
    case ChangeOp::Move: return "moved";
    case ChangeOp::Trash: return "trashed";
    case ChangeOp::Restore: return "restored";
    case ChangeOp::Purge: return "deleted";
  }
  return "edited";
}

// The period is settled in steps: the plan's, then the organization's override, then the user's
// own choice. That choice changes the source but not retentionDays: with 60 for the organization
// and 14 for the user the answer is 60, 14 and "user".
json::Json trash_period(const State& state, const Drive& drive, const AccountId& account) {
  auto org = state.details.retention.find(drive.organization);
  int days = org == state.details.retention.end() ? NodeDetails::kPlanRetentionDays : org->second;
  json::Json out{{"retentionDays", days},
                 {"retentionSource", org == state.details.retention.end() ? "plan" : "organization"},
                 {"autoDeleteAllowed", true},
                 {"autoDeleteDays", json::Json()},
                 {"onHold", state.details.on_hold.count(drive.organization) != 0}};
  // Uses find at both levels because state is const here and a mere read should add no entry.
  auto drive_choices = state.details.auto_delete.find(drive.id);
  if (drive_choices != state.details.auto_delete.end()) {
    auto own = drive_choices->second.find(account);
    if (own != drive_choices->second.end()) {
      out["autoDeleteDays"] = own->second;
      out["retentionSource"] = "user";
    }
  }
  return out;
}

// An empty result means the caller may go on; otherwise it holds the refusal to send.
std::optional<Refusal> trash_held(const State& state, const Drive& drive) {
  if (state.details.on_hold.count(drive.organization) == 0) return std::nullopt;
  return refuse(409, "trash_on_hold", "the trash is on hold");
}

namespace {

Reply list_versions(State&, Drive& d, const Actor&, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  std::vector<const Revision*> all;
  // Revisions are kept per drive, so the node's own are picked out of all of them on each request.
  for (const auto& [id, r] : d.revisions)
    if (r.node == (*n)->id) all.push_back(&r);
  // Newest first. Equal times are ordered by id, because without a fixed order for ties an entry
  // could repeat or vanish between two pages.
  std::sort(all.begin(), all.end(), [](const Revision* x, const Revision* y) {
    return x->created_ms != y->created_ms ? x->created_ms > y->created_ms : x->id.to_string() > y->id.to_string();
  });
  std::size_t start = 0;
  if (req.has_param("pageToken")) {
    try {
      // The token is a plain offset into the sorted list. Text that is no number, or one too
      // large, throws and gives 400; an offset past the end gives an empty page.
      start = std::stoul(req.get_param_value("pageToken"));
    } catch (const std::exception&) {
      return refusal_reply(refuse(400, "bad_request", "pageToken"));
    }
  }
  json::Json items = json::Json::array();
  for (std::size_t i = start; i < all.size() && i < start + NodeDetails::kVersionPage; ++i) {
    const Revision& r = *all[i];
    items.push_back({{"id", r.id.to_string()},
                     {"size", r.size},
                     {"mimeType", r.mime_type},
                     {"createdAt", time::rfc3339(r.created_ms)},
                     {"current", (*n)->revision == r.id}});
  }
  json::Json out{{"items", std::move(items)}};
  // With 120 versions the tokens run "50" and "100", and the last page holds 20 and names no
  // further one.
  if (start + NodeDetails::kVersionPage < all.size()) out["nextPageToken"] = std::to_string(start + NodeDetails::kVersionPage);
  return json_reply(200, out);
}

// Brings an old version back by copying it under a new id, so the history only grows and the
// version in between stays reachable. All checks come before the first change, so a refusal leaves
// the drive untouched.
Reply restore_version(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto version = RevisionId::from_str(std::string(req.matches[3]));
  auto made = RevisionId::from_str(body->value("revisionId", ""));
  if (!version || !made || !(*body)["ifVersion"].is_number_integer())
    return refusal_reply(refuse(400, "bad_request", "ifVersion and a new revisionId"));
  auto old = d.revisions.find(*version);
  // The version must belong to this very node; otherwise the content of another file in the drive
  // could be attached to it.
  if (old == d.revisions.end() || old->second.node != (*n)->id) return refusal_reply(refuse(404, "not_found", "no such version"));
  // Guards against overwriting a change the caller has not seen: ifVersion 7 passes only while the
  // node is at 7, and the restore takes it to 8.
  if ((*body)["ifVersion"].get<std::int64_t>() != (*n)->version)
    return refusal_reply(refuse_with(412, "precondition_failed", "the node has changed", d, **n));
  // The caller chooses the new id. emplace would keep an existing entry, and the node would then
  // point at that other revision.
  if (d.revisions.count(*made) != 0) return refusal_reply(refuse(409, "id_taken", "revisionId"));
  // Size, type and content details carry over; only the id and the creation time are new.
  Revision copy = old->second;
  copy.id = *made;
  copy.created_ms = st.now();
  d.revisions.emplace(copy.id, copy);
  (*n)->revision = copy.id;
  (*n)->version += 1;
  (*n)->updated_ms = st.now();
  // Comes after the node's fields are set, so it is handed the new version. The restore thus shows
  // up twice in the activity: as "edited" from the feed and as "versionRestored" from the note.
  record(st, d, ChangeOp::Update, **n, a);
  note(st, (*n)->id, "versionRestored", a, version->to_string());
  return json_reply(200, wire_node(api_node(d, **n)));
}

Reply node_activity(State& st, Drive& d, const Actor&, const httplib::Request& req) {
  auto id = path_id<NodeId>(req, 2);
  if (!id) return refusal_reply(id.refusal());
  if (d.tree.find(*id) == nullptr) return refusal_reply(refuse(404, "not_found", "no such item"));
  json::Json items = json::Json::array();
  // When the feed can no longer be read from its start, its part is left out and only the recorded
  // notes are listed.
  if (d.feed.accepts(0))
    for (const Change& c : d.feed.after(0, static_cast<std::size_t>(d.feed.head())))
      if (c.node.id == *id)
        items.push_back({{"action", op_action(c.op)}, {"at", c.node.updated_at.value_or("")}, {"actorName", json::Json()}, {"detail", ""}});
  // The notes follow the feed entries as a block, so the two parts are not merged by time. Feed
  // entries have a null actorName, notes a string.
  for (const ActivityEntry& e : st.details.activity[*id])
    items.push_back({{"action", e.action}, {"at", time::rfc3339(e.at_ms)}, {"actorName", name_of(st, e.actor)}, {"detail", e.detail}});
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply set_auto_delete(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  const json::Json& days = (*body)["days"];
  // Null withdraws the user's choice, and the reply then shows the organization's or the plan's
  // period again.
  if (days.is_null()) {
    st.details.auto_delete[d.id].erase(a.account);
    return json_reply(200, trash_period(st, d, a.account));
  }
  int limit = trash_period(st, d, a.account)["retentionDays"].get<int>();
  if (!days.is_number_integer() || (days != 7 && days != 14 && days != 30))
    return refusal_reply(refuse(422, "invalid_period", "7, 14, 30 or null"));
  // An equal period is refused too: under a retention of 30 days, 7 and 14 pass but 30 does not. A
  // negative retention sets no limit.
  if (limit >= 0 && days.get<int>() >= limit) return refusal_reply(refuse(422, "invalid_period", "not shorter than the retention"));
  st.details.auto_delete[d.id][a.account] = days.get<int>();
  return json_reply(200, trash_period(st, d, a.account));
}

}  // namespace

void add_detail_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  add_tag_routes(server, ctx);
  server.Get(drive + "/nodes/([^/]+)/versions", on_drive(state, false, list_versions));
  server.Post(drive + "/nodes/([^/]+)/versions/([^/]+)/restore", on_drive(state, true, restore_version));
  add_comment_routes(server, ctx);
  server.Get(drive + "/nodes/([^/]+)/activity", on_drive(state, false, node_activity));
  // Passes false for write although it is a PUT: it stores only the caller's own choice and
  // changes nothing in the drive.
  server.Put(drive + "/trash/auto-delete", on_drive(state, false, set_auto_delete));
}

}  // namespace drive::fake
