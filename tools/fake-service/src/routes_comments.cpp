// An item's comments: writing, editing, deleting, resolving, read marks,
// and the people who can be mentioned.
//
// Choices of this service: comments are edited and deleted by their author
// only.
#include <algorithm>

#include "detail_routes.h"
#include "drive/core/time.h"
#include "page_edges.h"

namespace drive::fake {

namespace {

// Comment texts: not empty, at most 2,000 characters and 30 lines.
std::optional<Refusal> bad_comment(const std::string& text) {
  // The limits apply to the trimmed text, which is also what add_comment and edit_comment store,
  // so surrounding blanks neither count nor save an empty comment. No value returned means the
  // text is good.
  std::string t = trimmed(text);
  if (t.empty()) return refuse(422, "invalid_comment", "empty");
  if (characters(t) > NodeDetails::kCommentCharacters) return refuse(422, "invalid_comment", "tooLong");
  // Lines are line breaks plus one: 29 breaks make 30 lines and pass, 30 breaks make 31 and are
  // refused.
  if (static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1 > NodeDetails::kCommentLines)
    return refuse(422, "invalid_comment", "tooManyLines");
  return std::nullopt;
}

// The result depends on the viewer: "read" tells whether this account is among the comment's
// readers, so one caller's answer must not be reused for another.
json::Json comment_json(State& state, const Comment& c, const AccountId& viewer) {
  json::Json out{{"id", c.id},
                 {"authorId", c.author.to_string()},
                 {"authorName", name_of(state, c.author)},
                 {"text", c.text},
                 {"createdAt", time::rfc3339(c.created_ms)},
                 {"resolved", c.resolved},
                 {"read", c.read.count(viewer) != 0}};
  // A negative time marks a comment that was never edited; it is answered as null.
  out["editedAt"] = c.edited_ms < 0 ? json::Json() : json::Json(time::rfc3339(c.edited_ms));
  return out;
}

// Lists the accounts holding a role on the drive, the caller included. The comment list and the
// mention list both use it.
json::Json people(State& state, const Drive& d) {
  json::Json out = json::Json::array();
  for (const auto& [account, role] : d.roles) out.push_back({{"id", account.to_string()}, {"displayName", name_of(state, account)}});
  return out;
}

// Returns null when the node has no such comment. The pointer leads into the stored list, so use
// it before anything is added or removed there.
Comment* find_comment(State& state, const NodeId& node, const std::string& id) {
  auto& list = state.details.comments[node];
  auto it = std::find_if(list.begin(), list.end(), [&](const Comment& c) { return c.id == id; });
  return it == list.end() ? nullptr : &*it;
}

// Finds the comment that edit and delete work on. A missing node or comment is reported before the
// author check, so 403 means the comment exists but is someone else's.
Outcome<Comment*> own_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return n.refusal();
  Comment* c = find_comment(st, (*n)->id, req.matches[3]);
  if (c == nullptr) return refuse(404, "not_found", "no such comment");
  if (c->author != a.account) return refuse(403, "forbidden", "only the author changes a comment");
  return c;
}

Reply list_comments(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  json::Json items = json::Json::array();
  // Listing does not mark anything as read; that takes a separate call to read_comments.
  for (const Comment& c : st.details.comments[(*n)->id]) items.push_back(comment_json(st, c, a.account));
  return json_reply(200, json::Json{{"items", std::move(items)}, {"people", people(st, d)}});
}

Reply list_mentions(State& st, Drive& d, const Actor&, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  return json_reply(200, json::Json{{"items", people(st, d)}});
}

Reply add_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // A body without "text" gives an empty string, which bad_comment refuses as empty.
  std::string text = body->value("text", "");
  if (auto bad = bad_comment(text)) return refusal_reply(*bad);
  // The -1 means never edited and false not yet resolved. The author starts among the readers, so
  // their own comment is not unread to them.
  Comment c{NodeId().to_string(), a.account, trimmed(text), st.now(), -1, false, {a.account}};
  // Stores a copy, so `c` can still be used for the answer below.
  st.details.comments[(*n)->id].push_back(c);
  note(st, (*n)->id, "commented", a);
  return json_reply(201, comment_json(st, c, a.account));
}

Reply read_comments(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  // Marks all comments of the node for this account. Repeating the call changes nothing more.
  for (Comment& c : st.details.comments[(*n)->id]) c.read.insert(a.account);
  return empty_reply(204);
}

Reply edit_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto c = own_comment(st, d, a, req);
  if (!c) return refusal_reply(c.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  std::string text = body->value("text", "");
  // Checked before anything is written, so a refused edit keeps the old text and edit time. An
  // accepted one leaves the read marks and the resolved state alone.
  if (auto bad = bad_comment(text)) return refusal_reply(*bad);
  (*c)->text = trimmed(text);
  (*c)->edited_ms = st.now();
  return json_reply(200, comment_json(st, **c, a.account));
}

Reply delete_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto c = own_comment(st, d, a, req);
  if (!c) return refusal_reply(c.refusal());
  // The id can be dereferenced unchecked because own_comment has already resolved the node from
  // this same path.
  auto& list = st.details.comments[*NodeId::from_str(std::string(req.matches[2]))];
  // Matches by address. The search cannot come up empty, since `c` points into this very list;
  // erasing the end iterator would be undefined.
  list.erase(std::find_if(list.begin(), list.end(), [&](const Comment& x) { return &x == *c; }));
  return empty_reply(204);
}

// Anyone who may comment resolves (or, with {resolved: false}, reopens).
Reply resolve_comment(State& st, Drive& d, const Actor& a, const httplib::Request& req) {
  auto n = path_node(d, req);
  if (!n) return refusal_reply(n.refusal());
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Uses find_comment rather than own_comment, because resolving is not reserved for the author.
  Comment* c = find_comment(st, (*n)->id, req.matches[3]);
  if (c == nullptr) return refusal_reply(refuse(404, "not_found", "no such comment"));
  // A body without "resolved" resolves: {} gives true, {"resolved": false} reopens.
  c->resolved = body->value("resolved", true);
  // Only resolving is noted on the item; reopening leaves no note.
  if (c->resolved) note(st, (*n)->id, "commentResolved", a);
  return json_reply(200, comment_json(st, *c, a.account));
}

}  // namespace

void add_comment_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  // The drive is the first capture, the node the second and the comment the third, which is why
  // the handlers read the comment id from matches[3]. Routes that write, edit, delete or resolve
  // pass true to on_drive; listing and marking as read pass false.
  server.Get(drive + "/nodes/([^/]+)/comments", on_drive(state, false, list_comments));
  server.Get(drive + "/nodes/([^/]+)/mentions", on_drive(state, false, list_mentions));
  server.Post(drive + "/nodes/([^/]+)/comments", on_drive(state, true, add_comment));
  server.Post(drive + "/nodes/([^/]+)/comments/read", on_drive(state, false, read_comments));
  server.Patch(drive + "/nodes/([^/]+)/comments/([^/]+)", on_drive(state, true, edit_comment));
  server.Delete(drive + "/nodes/([^/]+)/comments/([^/]+)", on_drive(state, true, delete_comment));
  server.Post(drive + "/nodes/([^/]+)/comments/([^/]+)/resolve", on_drive(state, true, resolve_comment));
}

}  // namespace drive::fake
