// The file screens' calls: the trash list, trash preview, deleting from the
// trash, previews (the record, the bytes on the gateway, the gateway's
// registration), the office editor's session, "opened", and settling
// conflicts.
//
// Choices of this service: a preview's kind comes from the revision's media
// type, else from the name's extension; text previews hold at most
// `FilesModel::text_limit` bytes; "&as=jpeg" turns a HEIC or HEIF file into
// a small built-in picture and leaves any other file as it is; a deletion
// is "large" from 100 nodes on; the editor's address is the office editor
// origin with "/editor" and the node id.
#include <algorithm>
#include <mutex>

#include "content_ops.h"
#include "drive/core/time.h"
#include "node_ops.h"
#include "page_edges.h"
#include "routes.h"
#include "tokens.h"
#include "wire.h"

namespace drive::fake {

namespace {

// The bound is inclusive: 60 files and 40 folders make a large deletion, 59 and 40 do not.
constexpr std::size_t kLargeDeletion = 100;

// A 1×1 PNG, the converted rendition of HEIC pictures.
constexpr unsigned char kPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
    0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Gives the lower-case text kind_of compares with its table: "IMG.HEIC" becomes "heic". A name
// without a dot, with only a leading one, or ending in one gives an empty string.
std::string extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Both members point at string literals, so a Kind can be copied and returned freely.
struct Kind {
  // Empty means that no preview exists; preview_record turns that into "unsupported_type".
  const char* kind;
  // The type of the bytes served as a preview, which need not be the file's own: office files are
  // announced as PDF.
  const char* type;
};

// The name decides first, and the media type is asked only when the extension is not in the table.
// "a.png" stored as text/plain is an image; "scan.tiff" stored as image/tiff is an image announced
// as image/png; "data.bin" with a non-image type falls through to text.
Kind kind_of(const std::string& mime, const std::string& name) {
  std::string ext = extension_of(name);
  static const std::pair<const char*, Kind> kByExt[] = {
      {"png", {"image", "image/png"}},         {"jpg", {"image", "image/jpeg"}},      {"jpeg", {"image", "image/jpeg"}},
      {"gif", {"image", "image/gif"}},         {"heic", {"image", "image/heic"}},     {"heif", {"image", "image/heif"}},
      {"mp4", {"video", "video/mp4"}},         {"mp3", {"audio", "audio/mpeg"}},      {"pdf", {"pdf", "application/pdf"}},
      {"docx", {"office", "application/pdf"}}, {"xlsx", {"office", "application/pdf"}}, {"zip", {"", "application/zip"}},
  };
  for (const auto& [e, k] : kByExt)
    if (ext == e) return k;
  // rfind with position 0 looks only at the start of the string, so this is a prefix test.
  if (mime.rfind("image/", 0) == 0) return {"image", "image/png"};
  return {"text", "text/plain; charset=utf-8"};
}

// Asking changes state: it uses up a "preparing" answer or issues a new token. Both need the state
// lock, which on_drive holds for its handlers.
json::Json preview_record(State& state, Drive& drive, const Node& node, const std::optional<RevisionId>& wanted) {
  if (node.is_folder()) return json::Json{{"status", "unavailable"}, {"reason", "unsupported_type"}};
  // A node not seen before gets a count of 0 here and goes straight on. With a count of 2, two
  // calls answer "preparing" and the third gives the real record.
  auto& polls = state.files.preparing[node.id];
  if (polls > 0) {
    --polls;
    return json::Json{{"status", "preparing"}};
  }
  RevisionId rev = wanted.value_or(node.revision.value_or(RevisionId()));
  auto it = drive.revisions.find(rev);
  // Reached for a file that has no revision yet and also for a wanted revision the drive does not
  // hold; both answer "empty" instead of failing.
  if (it == drive.revisions.end()) return json::Json{{"status", "unavailable"}, {"reason", "empty"}};
  const Revision& r = it->second;
  Kind k = kind_of(r.mime_type, node.name);
  if (std::string(k.kind).empty()) return json::Json{{"status", "unavailable"}, {"reason", "unsupported_type"}};
  std::string token = random_token("pv_");
  // The grant ties the token to this drive, revision and node. The gateway compares the first two
  // with its path and reads the file's name through the third. Each ready answer adds a grant and
  // leaves earlier ones valid.
  state.files.previews[token] = PreviewGrant{drive.id, rev, node.id};
  bool text = std::string(k.kind) == "text";
  json::Json out{{"status", "ready"},
                 {"kind", k.kind},
                 {"contentType", k.type},
                 {"revisionId", rev.to_string()},
                 {"size", r.size},
                 {"previewUrl", state.gateway_url + "/v1/previews/" + drive.id.to_string() + "/" + rev.to_string() +
                                    "?token=" + token},
                 {"manifestToken", token},
                 {"gatewayUrl", state.gateway_url},
                 {"canDownload", true}};
  // Only text and office files carry the editor keys; for other kinds they are absent. "truncated"
  // is judged by the recorded size: with a limit of 1000, a file of 1000 bytes is whole and one of
  // 1001 is truncated.
  if (text) {
    out["maxBytes"] = state.files.text_limit;
    out["truncated"] = r.size > state.files.text_limit;
    out["editor"] = "text";
    out["edit"] = "available";
  } else if (std::string(k.kind) == "office") {
    out["editor"] = "office";
    out["edit"] = "available";
  }
  return out;
}

// Joins the blocks in the revision's order, which is the order of the file's bytes. A block the
// drive does not hold adds nothing.
std::string content_of(const Drive& drive, const Revision& r) {
  std::string bytes;
  for (const ContentHash& h : r.blocks) {
    auto b = drive.blocks.find(h);
    if (b != drive.blocks.end()) bytes += b->second;
  }
  return bytes;
}

// Adds what lies below `id` but not the node itself: a folder holding two files and a subfolder
// adds 2 files and 1 folder. `totals` must already have its three numbers, since they are read
// before they are raised.
void count_subtree(const Drive& drive, const NodeId& id, json::Json& totals) {
  for (const NodeId& each : drive.tree.subtree(id)) {
    const Node* n = drive.tree.find(each);
    if (n == nullptr || each == id) continue;
    if (n->is_folder()) {
      totals["folders"] = totals["folders"].get<std::int64_t>() + 1;
    } else {
      totals["files"] = totals["files"].get<std::int64_t>() + 1;
      // Bytes are those of the current revision; older ones do not count. A file without a
      // revision still counts as a file, with no bytes.
      auto r = n->revision ? drive.revisions.find(*n->revision) : drive.revisions.end();
      if (r != drive.revisions.end()) totals["bytes"] = totals["bytes"].get<std::int64_t>() + r->second.size;
    }
  }
}

}  // namespace

void add_file_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;
  using Fn = std::function<Reply(Drive&, const Actor&, const httplib::Request&)>;
  // Wraps a handler so that the state lock is held from the access check until the reply is sent;
  // the handlers below must not lock again. `fn` is captured by value because the route outlives
  // this function, and `write` tells with_drive which access to ask for.
  auto on_drive = [&state](bool write, Fn fn) {
    return [&state, write, fn](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(state.mutex);
      send(res, with_drive(state, req, write, [&](Drive& d, const Actor& a) { return fn(d, a, req); }));
    };
  };

  server.Get(drive + "/trash", on_drive(false, [&state](Drive& d, const Actor& a, const httplib::Request&) {
    json::Json items = json::Json::array();
    // Only the roots are listed: what went to the trash inside a folder is represented by that
    // folder.
    for (const Node* n : d.tree.trashed_roots()) items.push_back(wire_node(api_node(d, *n)));
    json::Json out = trash_period(state, d, a.account);
    out["items"] = std::move(items);
    return json_reply(200, out);
  }));

  server.Post(drive + "/trash-preview", on_drive(false, [](Drive& d, const Actor&, const httplib::Request& req) {
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    if (!body->contains("items") || !(*body)["items"].is_array()) return refusal_reply(refuse(400, "bad_request", "items"));
    json::Json totals{{"files", 0}, {"folders", 0}, {"bytes", 0}};
    for (const auto& item : (*body)["items"]) {
      // An item is either an object with an "id" or the id itself as a string. One bad id refuses
      // the whole call, whatever was counted before it.
      auto id = NodeId::from_str(item.is_object() ? item.value("id", "") : item.is_string() ? item.get<std::string>() : "");
      if (!id) return refusal_reply(refuse(400, "bad_request", "item id"));
      count_subtree(d, *id, totals);
    }
    auto n = totals["files"].get<std::int64_t>() + totals["folders"].get<std::int64_t>();
    // Judged on the sum over the items, so several small folders can make a large deletion
    // together.
    totals["large"] = n >= static_cast<std::int64_t>(kLargeDeletion);
    return json_reply(200, totals);
  }));

  server.Delete(drive + "/trash/([^/]+)", on_drive(true, [&state](Drive& d, const Actor& a, const httplib::Request& req) {
    auto id = path_id<NodeId>(req, 2);
    if (!id) return refusal_reply(id.refusal());
    const Node* n = d.tree.find(*id);
    // A live node is answered like an unknown one, so this route cannot delete a file that was not
    // put in the trash first.
    if (n == nullptr || n->live()) return refusal_reply(refuse(404, "not_found", "not in the trash"));
    if (auto held = trash_held(state, d)) return refusal_reply(*held);
    auto done = purge_node(state, d, a, *id);
    return done ? empty_reply(204) : refusal_reply(done.refusal());
  }));

  server.Delete(drive + "/trash", on_drive(true, [&state](Drive& d, const Actor& a, const httplib::Request&) {
    if (auto held = trash_held(state, d)) return refusal_reply(*held);
    // The ids are gathered before anything is purged, because purging changes the tree and the
    // node pointers cannot be relied on after that.
    std::vector<NodeId> ids;
    for (const Node* n : d.tree.trashed_roots()) ids.push_back(n->id);
    // A refusal for one node is ignored so that the others are still purged; the reply is 204
    // either way.
    for (const NodeId& id : ids) (void)purge_node(state, d, a, id);
    return empty_reply(204);
  }));

  server.Get(drive + "/nodes/([^/]+)/preview", on_drive(false, [&state](Drive& d, const Actor&, const httplib::Request& req) {
    auto id = path_id<NodeId>(req, 2);
    if (!id) return refusal_reply(id.refusal());
    const Node* n = d.tree.find(*id);
    // Being live is not required, so a node in the trash can be previewed too.
    if (n == nullptr) return refusal_reply(refuse(404, "not_found", "no such node"));
    std::optional<RevisionId> wanted;
    if (req.has_param("revisionId")) {
      auto rev = RevisionId::from_str(req.get_param_value("revisionId"));
      if (!rev) return refusal_reply(refuse(400, "bad_request", "revisionId"));
      wanted = *rev;
    }
    return json_reply(200, preview_record(state, d, *n, wanted));
  }));

  server.Post(drive + "/nodes/([^/]+)/editor", on_drive(true, [&state](Drive& d, const Actor&, const httplib::Request& req) {
    auto id = path_id<NodeId>(req, 2);
    if (!id) return refusal_reply(id.refusal());
    const Node* n = d.tree.find(*id);
    if (n == nullptr || n->is_folder()) return refusal_reply(refuse(404, "not_found", "no such file"));
    // A set `editor_action` replaces the whole address, and the node id is then not added to it.
    std::string action = state.files.editor_action.value_or(state.files.editor_origin + "/editor?node=" + id->to_string());
    return json_reply(200, json::Json{{"actionUrl", action}, {"accessToken", random_token("ed_")}, {"accessTokenTtl", 3600000}});
  }));

  server.Post(drive + "/conflicts/([^/]+)/resolve", on_drive(true, [&state](Drive& d, const Actor& a, const httplib::Request& req) {
    std::string id(req.matches[2]);
    auto body = json_body(req);
    if (!body) return refusal_reply(body.refusal());
    std::string choice = body_text(*body, "choice");
    if (choice != "keep_mine" && choice != "keep_theirs" && choice != "keep_both")
      return refusal_reply(refuse(400, "bad_request", "choice"));
    auto it = std::find_if(d.conflicts.begin(), d.conflicts.end(), [&](const Conflict& c) { return c.id == id; });
    if (it == d.conflicts.end()) return refusal_reply(refuse(404, "not_found", "no such conflict"));
    Conflict c = *it;
    // Taken before the erase, while the index still fits. This relies on open_conflicts giving one
    // item per conflict, in the order of d.conflicts.
    json::Json settled = open_conflicts(d)["items"][static_cast<std::size_t>(it - d.conflicts.begin())];
    d.conflicts.erase(it);
    // For "keep_mine" the original takes over the copy's revision, and the copy goes to the trash
    // below. "keep_theirs" only trashes the copy, and "keep_both" leaves both files alone.
    if (choice == "keep_mine" && !c.original_gone) {
      Node* original = d.tree.find(c.original);
      const Node* copy = d.tree.find(c.copy);
      if (original != nullptr && copy != nullptr && copy->revision) {
        // The original points at the copy's revision, so no content is copied. Revision, version
        // and time are set before record() is called, so that the change it gets shows the node as
        // it now is.
        original->revision = copy->revision;
        original->version += 1;
        original->updated_ms = state.now();
        record(state, d, ChangeOp::Update, *original, a);
      }
    }
    // Has to come after the step above, which still reads the copy's revision.
    if (choice != "keep_both") (void)trash_node(state, d, a, c.copy, std::nullopt);
    settled["choice"] = choice;
    return json_reply(200, settled);
  }));

}

// The gateway's side of previews.
void add_preview_gateway_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Post("/v1/previews", [&state](const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req);
    if (!body) return send(res, refusal_reply(body.refusal()));
    std::string token = body_text(*body, "token");
    std::lock_guard lock(state.mutex);
    // Only tokens handed out by preview_record are known here; the gateway cannot register one of
    // its own.
    if (state.files.previews.count(token) == 0) return send(res, refusal_reply(refuse(401, "invalid_token")));
    state.files.registered.insert(token);
    send(res, empty_reply(204));
  });

  server.Get(R"(/v1/previews/([^/]+)/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    auto grant = state.files.previews.find(req.get_param_value("token"));
    // The token opens just the drive and revision it was issued for. A token used with another
    // path gets the same 401 as an unknown one.
    if (grant == state.files.previews.end() || grant->second.drive.to_string() != req.matches[1] ||
        grant->second.revision.to_string() != req.matches[2])
      return send(res, refusal_reply(refuse(401, "invalid_token", "unknown or expired preview address")));
    const Drive* d = state.drives.find(grant->second.drive);
    const Node* n = d == nullptr ? nullptr : d->tree.find(grant->second.node);
    auto r = d == nullptr ? decltype(d->revisions.end()){} : d->revisions.find(grant->second.revision);
    // `n` is null whenever `d` is, so the test on the left keeps d->revisions from being read
    // through a null pointer; the order of the two matters.
    if (n == nullptr || r == d->revisions.end()) return send(res, refusal_reply(refuse(404, "not_found")));
    // Worked out again from the node's present name, so a rename after the token was issued can
    // change the type that is served.
    Kind k = kind_of(r->second.mime_type, n->name);
    std::string ext = extension_of(n->name);
    std::string bytes = content_of(*d, r->second);
    std::string type = k.type;
    // Only these two extensions are replaced. The type becomes image/png, although JPEG was asked
    // for, because that is what the built-in bytes are.
    if (req.get_param_value("as") == "jpeg" && (ext == "heic" || ext == "heif")) {
      bytes.assign(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
      type = "image/png";
    }
    if (std::string(k.kind) == "text") {
      // Measured on the joined bytes, and content of exactly the limit is not cut. The cut is by
      // bytes, so it can fall inside a multi-byte character.
      bool cut = static_cast<std::int64_t>(bytes.size()) > state.files.text_limit;
      if (cut) bytes.resize(static_cast<std::size_t>(state.files.text_limit));
      res.set_header("X-Preview-Truncated", cut ? "true" : "false");
      // The header only labels the bytes, which are sent unconverted; a name ending in ".latin1"
      // is what selects the other encoding.
      res.set_header("X-Preview-Encoding", ext == "latin1" ? "iso-8859-1" : "utf-8");
    }
    res.set_header("Accept-Ranges", "bytes");
    // The status stays unset so that a range request is answered 206.
    res.set_content(std::move(bytes), type.c_str());
  });
}

}  // namespace drive::fake
