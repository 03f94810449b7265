// Listings and node operations of a drive. Listings page through live nodes
// in id order (folder listings also in the order of listing_order.h); a
// snapshot's page token carries the cursor of its first page so that every
// page of one listing answers the same cursor.
#include <charconv>

#include "listing_order.h"
#include "node_ops.h"
#include "page_edges.h"
#include "routes.h"
#include "wire.h"

namespace drive::fake {

namespace {

// Lists and changes the nodes of one drive over HTTP. Each handler takes state.mutex, resolves the
// drive with caller_drive, checks the path and query, and then builds a page or calls a node
// operation; a refusal on the way becomes the reply. Listings in id order go through read_token
// and page_body, while a chosen order goes through ordered_page and ordered_body. A folder listing
// is then scoped, decorated and tagged before it is sent.
constexpr std::int64_t kMaxPage = 1000;

// ifVersion is required while name and parent are optional, so one PATCH can rename, move or do
// both.
struct NodeUpdateBody {
  std::int64_t if_version = 0;
  std::optional<std::string> name;
  std::optional<NodeId> parent;
};
// The unnamed type_identity parameter carries no data. It selects the overload, since both
// drive_read functions take the same Json and differ only in what they return.
NodeUpdateBody drive_read(const json::Json& j, std::type_identity<NodeUpdateBody>) {
  json::Object o(j, "struct NodeUpdate");
  return NodeUpdateBody{o.req<std::int64_t>("ifVersion"), o.opt<std::string>("name"), o.opt<NodeId>("parentId")};
}

struct NewFolderBody {
  NodeId id;
  NodeId parent;
  std::string name;
};
NewFolderBody drive_read(const json::Json& j, std::type_identity<NewFolderBody>) {
  json::Object o(j, "struct NewFolder");
  return NewFolderBody{o.req<NodeId>("id"), o.req<NodeId>("parentId"), o.req<std::string>("name")};
}

// A limit above 1000 is cut, not refused: 5000 gives 1000, while 0 gives 400. The cast to size_t
// follows the check against 1, so a negative number cannot wrap into a huge page.
Outcome<std::size_t> page_limit(const httplib::Request& req) {
  auto limit = int_param(req, "limit", kMaxPage);
  if (!limit) return limit.refusal();
  if (*limit < 1) return refuse(400, "bad_request", "limit must be at least 1");
  return static_cast<std::size_t>(std::min(*limit, kMaxPage));
}

// Snapshot tokens are "{cursor}.{last id}", children tokens "{last id}".
struct PageToken {
  std::int64_t cursor = 0;
  // Empty means the first page. The snapshot route then ignores the cursor field and takes the
  // feed's head instead.
  std::optional<NodeId> after;
};

Outcome<PageToken> read_token(const httplib::Request& req, bool with_cursor) {
  PageToken t;
  if (!req.has_param("pageToken")) return t;
  std::string text = req.get_param_value("pageToken");
  // A view into text, which therefore has to stay alive until the id is parsed. For a children
  // token it covers the whole text.
  std::string_view id_text = text;
  if (with_cursor) {
    auto dot = text.find('.');
    // Without a dot the range is empty, and the npos test below refuses before dot is used as an
    // offset. Parsing must also end exactly at the dot: "12.{id}" passes, but "12x.{id}" stops
    // after 12 and is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + (dot == std::string::npos ? 0 : dot), t.cursor);
    if (dot == std::string::npos || ec != std::errc() || end != text.data() + dot)
      return refuse(400, "invalid_page_token", "malformed page token");
    id_text = std::string_view(text).substr(dot + 1);
  }
  auto id = NodeId::from_str(id_text);
  if (!id) return refuse(400, "invalid_page_token", "malformed page token");
  t.after = *id;
  return t;
}

// Reads one more node than the page holds to know whether another follows.
json::Json page_body(const Drive& drive, const std::optional<NodeId>& parent, const PageToken& token,
                     std::size_t limit, std::optional<std::int64_t> cursor) {
  // With a limit of 2 and three nodes left, three are read, more becomes true and the third is
  // dropped; the token then names the second, after which the next page starts. A parent of
  // nullopt lists the whole drive, as the snapshot does.
  auto nodes = drive.tree.live_page(parent, token.after, limit + 1);
  bool more = nodes.size() > limit;
  if (more) nodes.resize(limit);
  json::Json items = json::Json::array();
  for (const Node* n : nodes) items.push_back(wire_node(api_node(drive, *n)));
  json::Json body{{"items", std::move(items)}};
  if (cursor) body["cursor"] = *cursor;
  if (more) {
    // back() is valid here: more implies that exactly limit nodes remain, and page_limit never
    // gives less than 1.
    std::string last = nodes.back()->id.to_string();
    body["nextPageToken"] = cursor ? std::to_string(*cursor) + "." + last : last;
  }
  return body;
}

// Unlike page_body, this passes on a token that ordered_page has already made.
json::Json ordered_body(const Drive& drive, const OrderedPage& page) {
  json::Json items = json::Json::array();
  for (const Node* n : page.nodes) items.push_back(wire_node(api_node(drive, *n)));
  json::Json body{{"items", std::move(items)}};
  if (page.next_token) body["nextPageToken"] = *page.next_token;
  return body;
}

}  // namespace

void add_tree_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;

  route(server, ctx, Verb::Get, drive + "/snapshot", Endpoint::Snapshot, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    // The third argument is false in the routes that read and true in those that change nodes.
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    auto limit = page_limit(req);
    if (!limit) return refusal_reply(limit.refusal());
    auto token = read_token(req, true);
    if (!token) return refusal_reply(token.refusal());
    // Later pages repeat the first page's cursor even when the feed has moved on. If the head was
    // 40 at page one and is 43 now, the answer is still 40, so a client following the feed from
    // there does not miss changes made between pages.
    std::int64_t cursor = token->after ? token->cursor : (*d)->feed.head();
    return json_reply(200, page_body(**d, std::nullopt, *token, *limit, cursor));
  });

  route(server, ctx, Verb::Get, drive + "/nodes/([^/]+)/children", Endpoint::Children,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          Actor actor;
          auto d = caller_drive(state, req, false, &actor);
          if (!d) return refusal_reply(d.refusal());
          auto folder = path_id<NodeId>(req, 2);
          if (!folder) return refusal_reply(folder.refusal());
          const Node* n = (*d)->tree.find(*folder);
          // A folder that is no longer live is answered as if it did not exist.
          if (n == nullptr || !n->live()) return refusal_reply(refuse(404, "not_found", "no such folder"));
          if (!n->is_folder()) return refusal_reply(refuse(409, "not_a_folder", "the node is a file"));
          auto limit = page_limit(req);
          if (!limit) return refusal_reply(limit.refusal());
          auto order = child_order(req);
          if (!order) return refusal_reply(order.refusal());
          auto scope = child_scope(req);
          if (!scope) return refusal_reply(scope.refusal());
          json::Json body;
          // child_order has three results: a refusal, success without an order, or an order. Hence
          // the double dereference for the order itself.
          if (*order) {
            auto page = ordered_page(**d, *folder, **order, req, *limit);
            if (!page) return refusal_reply(page.refusal());
            body = ordered_body(**d, *page);
          } else {
            auto token = read_token(req, false);
            if (!token) return refusal_reply(token.refusal());
            body = page_body(**d, *folder, *token, *limit, std::nullopt);
          }
          // Scoping and decorating work on items already cut to the page limit and receive only
          // the items, so nextPageToken stays as it was computed. tag_listing gets the whole body.
          scope_listing(state, **d, actor.account, *scope, body["items"]);
          decorate_listing(state, actor.account, **d, body["items"], req.get_param_value("archived") == "exclude");
          tag_listing(state, (*d)->id, req, body);
          return json_reply(200, body);
        });

  route(server, ctx, Verb::Get, drive + "/nodes/([^/]+)", Endpoint::GetNode, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    auto id = path_id<NodeId>(req, 2);
    if (!id) return refusal_reply(id.refusal());
    const Node* n = (*d)->tree.find(*id);
    // There is no live() test here, unlike in the children listing, so a trashed node can still be
    // read.
    if (n == nullptr) return refusal_reply(refuse(404, "not_found", "no such node"));
    return json_reply(200, wire_node(api_node(**d, *n)));
  });

  route(server, ctx, Verb::Patch, drive + "/nodes/([^/]+)", Endpoint::UpdateNode,
        [&state](const httplib::Request& req) {
          // Parsing happens outside the lock, but its refusal is reported only after the drive and
          // id checks. A malformed body sent to a drive the caller cannot use thus gets the
          // drive's refusal.
          auto body = read_body<NodeUpdateBody>(req);
          std::lock_guard lock(state.mutex);
          Actor actor;
          auto d = caller_drive(state, req, true, &actor);
          if (!d) return refusal_reply(d.refusal());
          auto id = path_id<NodeId>(req, 2);
          if (!id) return refusal_reply(id.refusal());
          if (!body) return refusal_reply(body.refusal());
          // A plain rename changes no parent and skips the share check.
          if (body->parent) {
            auto inside = keeps_inside_share(state, **d, actor.account, *id, body->parent);
            if (!inside) return refusal_reply(inside.refusal());
          }
          return reply_or(update_node(state, **d, actor, *id, body->if_version, body->name, body->parent), 200);
        });

  route(server, ctx, Verb::Delete, drive + "/nodes/([^/]+)", Endpoint::TrashNode,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          Actor actor;
          auto d = caller_drive(state, req, true, &actor);
          if (!d) return refusal_reply(d.refusal());
          auto id = path_id<NodeId>(req, 2);
          if (!id) return refusal_reply(id.refusal());
          // The expected version travels in the query here, where PATCH has it in the body.
          auto version = int_param(req, "ifVersion", std::nullopt);
          if (!version) return refusal_reply(version.refusal());
          auto inside = keeps_inside_share(state, **d, actor.account, *id, std::nullopt);
          if (!inside) return refusal_reply(inside.refusal());
          auto done = trash_node(state, **d, actor, *id, *version);
          return done ? empty_reply(204) : refusal_reply(done.refusal());
        });

  route(server, ctx, Verb::Post, drive + "/nodes/([^/]+)/restore", Endpoint::RestoreNode,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          Actor actor;
          auto d = caller_drive(state, req, true, &actor);
          if (!d) return refusal_reply(d.refusal());
          auto id = path_id<NodeId>(req, 2);
          if (!id) return refusal_reply(id.refusal());
          return reply_or(restore_node(state, **d, actor, *id), 200);
        });

  route(server, ctx, Verb::Post, drive + "/folders", Endpoint::CreateFolder, [&state](const httplib::Request& req) {
    auto body = read_body<NewFolderBody>(req);
    std::lock_guard lock(state.mutex);
    Actor actor;
    // The parent is known only if the body parsed. Passing nullopt otherwise lets the drive check
    // still run and answer before the body's refusal.
    auto d = caller_drive(state, req, true, &actor, body ? std::optional<NodeId>(body->parent) : std::nullopt);
    if (!d) return refusal_reply(d.refusal());
    if (!body) return refusal_reply(body.refusal());
    bool created = false;
    auto node = create_folder(state, **d, actor, body->id, body->parent, body->name, &created);
    // The created flag separates a folder made by this request (201) from a success that made none
    // (200).
    return reply_or(node, created ? 201 : 200);
  });
}

}  // namespace drive::fake
