// Archives of several items and the "opened" notice of the page's
// downloads. POST .../archives gathers the live files of the named nodes
// (a folder's whole live subtree, under its name) and answers a one-time
// token with the address the page posts it to as a form; that post answers
// the zip, written by libarchive, as an attachment. Infected files do not
// exist here, so "infectedSkipped" is always 0.
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <mutex>

#include "page_edges.h"
#include "routes.h"

namespace drive::fake {

namespace {

// Joins the blocks of the node's revision in the order the revision lists them. A node without a
// revision, or whose revision the drive does not hold, gives an empty string, so it still gets a
// zip entry, of zero bytes.
std::string file_bytes(const Drive& drive, const Node& node) {
  std::string out;
  if (!node.revision) return out;
  auto rev = drive.revisions.find(*node.revision);
  if (rev == drive.revisions.end()) return out;
  for (const ContentHash& h : rev->second.blocks) {
    auto b = drive.blocks.find(h);
    if (b != drive.blocks.end()) out += b->second;
  }
  return out;
}

// The path of `id` below `top`'s parent, "/"-joined.
std::string path_below(const Drive& drive, const NodeId& top, const NodeId& id) {
  std::string path;
  // Climbs from the node towards the root, putting each name in front, and stops once the name of
  // `top` is in. For a.jpg in 2024 in the chosen folder Photos, the path grows from "a.jpg" to
  // "2024/a.jpg" to "Photos/2024/a.jpg". When `id` is `top` itself, the path is just its name.
  for (const Node* n = drive.tree.find(id); n != nullptr; n = n->parent ? drive.tree.find(*n->parent) : nullptr) {
    path = path.empty() ? n->name : n->name + "/" + path;
    if (n->id == top) break;
  }
  return path;
}

// The write callback libarchive calls with each piece of output. `out` is the string zip_of handed
// to archive_write_open, and returning the full size tells libarchive that the whole piece was
// taken.
la_ssize_t append(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

std::string zip_of(const PageModel::Archive& archive) {
  std::string out;
  // Declared after `out`, so it is destroyed first: freeing the archive may still write through
  // append, which needs the string alive.
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(a.get());
  archive_write_open(a.get(), &out, nullptr, append, nullptr);
  for (const auto& [path, bytes] : archive.entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), path.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    // The size goes into the entry's header, so it must be set before archive_write_header.
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a.get(), e.get());
    archive_write_data(a.get(), bytes.data(), bytes.size());
  }
  // Closing writes the zip's central directory, so `out` is a complete zip only after this call.
  archive_write_close(a.get());
  return out;
}

}  // namespace

void add_archive_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;

  server.Post(drive + "/archives", [&state](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      // Held while the files are gathered and the archive is stored. The response is filled from
      // `r` after the lock is released.
      std::lock_guard lock(state.mutex);
      auto d = caller_drive(state, req, false);
      auto read = json_body(req);
      // The empty object stands in for a body that did not parse, so `body` can be named in the
      // checks below. A refusal of the drive is reported before one of the body.
      const json::Json body = read ? *read : json::Json::object();
      if (!d) r = refusal_reply(d.refusal());
      else if (!read) r = refusal_reply(read.refusal());
      else if (!body.contains("nodeIds") || !body["nodeIds"].is_array() || body["nodeIds"].empty())
        r = refusal_reply(refuse(400, "bad_request", "nodeIds must list at least one node"));
      else {
        PageModel::Archive archive;
        // A name of "Trip" gives "Trip.zip"; a missing name or one that is not a string gives
        // "download.zip".
        archive.name = (body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "download") + ".zip";
        bool found = true;
        for (const auto& value : body["nodeIds"]) {
          // An entry that is not a string becomes a failed result, so it ends in the same 404 as a
          // malformed or unknown id.
          auto id = value.is_string() ? NodeId::from_str(value.get<std::string>()) : Result<NodeId>(Error::invalid_id(""));
          const Node* top = id ? (*d)->tree.find(*id) : nullptr;
          // One bad node refuses the whole request, and what was gathered before it is dropped.
          if (top == nullptr || !top->live()) {
            found = false;
            break;
          }
          for (const NodeId& n : (*d)->tree.subtree(top->id)) {
            // Folders get no entry of their own and show only in the paths of their files, so an
            // empty folder leaves nothing in the zip. The bytes are copied now, so later changes
            // to the drive do not reach this archive.
            const Node* node = (*d)->tree.find(n);
            if (node != nullptr && node->live() && !node->is_folder())
              archive.entries.emplace_back(path_below(**d, top->id, n), file_bytes(**d, *node));
          }
        }
        if (!found) {
          r = refusal_reply(refuse(404, "not_found", "no such node"));
        } else {
          // The token is both the key in page.archives and the last segment of the address, which
          // the gateway route compares.
          std::string token = NodeId().to_string();
          const std::string url = state.gateway_url + "/v1/archives/" + token;
          state.page.archives.emplace(token, std::move(archive));
          r = json_reply(200, json::Json{{"url", url}, {"token", token}, {"infectedSkipped", 0}});
        }
      }
    }
    res.status = r.status;
    res.set_content(r.body, r.content_type.c_str());
  });

  server.Post(drive + "/nodes/([^/]+)/opened", [&state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    Actor actor;
    auto d = caller_drive(state, req, false, &actor);
    // The notice is recorded only when both the drive and the node id are good, while the status
    // below depends on the drive alone.
    if (auto id = path_id<NodeId>(req, 2); d && id) note_opened(state, actor.account, (*d)->id, *id);
    res.status = d ? 204 : refusal_reply(d.refusal()).status;
  });
}

// The gateway answers the archive's form post with the zip, once.
void add_archive_gateway_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Post(R"(/v1/archives/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
    std::string token = req.has_param("token") ? req.get_param_value("token") : "";
    PageModel::Archive archive;
    {
      std::lock_guard lock(state.mutex);
      auto it = state.page.archives.find(token);
      // The form's token must equal the one in the path and still be stored. A missing, mismatched
      // or already used token gets the same 401.
      if (token != std::string(req.matches[1]) || it == state.page.archives.end()) {
        res.status = 401;
        res.set_content(json::Json{{"code", "invalid_transfer_token"}}.dump(), "application/json");
        return;
      }
      // Moved out and erased under one lock, so of two posts with the same token only the first
      // gets the zip. The move must come first, because erasing invalidates `it`.
      archive = std::move(it->second);
      state.page.archives.erase(it);
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + archive.name + "\"");
    // The zip is built from the local copy after the lock is gone, so a large archive does not
    // hold up other requests.
    res.set_content(zip_of(archive), "application/zip");
  });
}

}  // namespace drive::fake
