// The files received through a file request
// (GET /v1/namespaces/{namespaceId}/file-requests/{requestId}/uploads).
//
// Choices of this service: anyone who may change the request's drive may
// list them; newest first, in pages of `limit` (1 to 100, default 50) that
// follow `pageToken` (the offset of the next page, answered as
// `nextPageToken` while more remain). Each entry names the file's node, its
// current name and size, the uploader's name and e-mail as given, when it
// arrived, `late` when that was after the request's deadline, and
// `trashed` while its node is in the trash. Deleting a request keeps the
// files. Visitors' uploads arrive through the service's public request page,
// which this service does not serve: with --control, POST
// /__control/file-request-upload {namespaceId, requestId, nodeId,
// uploaderName?, uploaderEmail?} records a file already in the drive as
// received now.
#include <algorithm>
#include <charconv>
#include <mutex>

#include "authorized.h"
#include "drive/core/time.h"
#include "page_edges.h"
#include "routes.h"
#include "sharing_json.h"

namespace drive::fake {

std::int64_t received_size(const Drive* drive, const ReceivedFile& file) {
  const Node* n = drive ? drive->tree.find(file.node) : nullptr;
  if (n == nullptr) return 0;
  ApiNode api = api_node(*drive, *n);
  return api.revision ? api.revision->size : 0;
}

namespace {

constexpr std::size_t kDefaultPage = 50;
constexpr std::size_t kMaxPage = 100;

Outcome<std::size_t> count_param(const httplib::Request& req, const char* key, std::size_t fallback, std::size_t max) {
  if (!req.has_param(key)) return fallback;
  std::string text = req.get_param_value(key);
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return refuse(400, "bad_request", key);
  return value;
}

Reply uploads(State& state, const Principal& who, const httplib::Request& req) {
  auto found = caller_request(state, who, req);
  if (!found) return refusal_reply(found.refusal());
  Drive* d = found->first;
  FileRequestRecord* r = found->second;
  auto limit = count_param(req, "limit", kDefaultPage, kMaxPage);
  auto from = count_param(req, "pageToken", 0, r->received.size());
  if (!limit || *limit == 0) return refusal_reply(refuse(400, "bad_request", "limit"));
  if (!from) return refusal_reply(from.refusal());
  json::Json items = json::Json::array();
  std::size_t end = std::min(r->received.size(), *from + *limit);
  for (std::size_t at = *from; at < end; ++at) {
    const ReceivedFile& f = r->received[r->received.size() - 1 - at];
    const Node* n = d->tree.find(f.node);
    items.push_back({{"nodeId", f.node.to_string()},
                     {"name", n ? n->name : ""},
                     {"size", received_size(d, f)},
                     {"uploaderName", f.uploader_name},
                     {"uploaderEmail", f.uploader_email},
                     {"receivedAt", time::rfc3339(f.at_ms)},
                     {"late", f.late},
                     {"trashed", n == nullptr || !n->live()}});
  }
  json::Json out{{"items", std::move(items)}};
  if (end < r->received.size()) out["nextPageToken"] = std::to_string(end);
  return json_reply(200, out);
}

}  // namespace

void add_request_upload_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Get(R"(/v1/namespaces/([^/]+)/file-requests/([^/]+)/uploads)",
             serve_authorized(state, [&state](const httplib::Request& req, const Principal& who) { return uploads(state, who, req); }));
}

void add_request_upload_controls(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  server.Post("/__control/file-request-upload", [&state](const httplib::Request& req, httplib::Response& res) {
    auto read = json_body(req);
    const json::Json b = read ? *read : json::Json::object();
    auto str = [&b](const char* key) { return body_text(b, key); };
    std::lock_guard lock(state.mutex);
    auto ns = NamespaceId::from_str(str("namespaceId"));
    auto node = NodeId::from_str(str("nodeId"));
    auto it = std::find_if(state.sharing.requests.begin(), state.sharing.requests.end(),
                           [&](const FileRequestRecord& x) { return ns && x.drive == *ns && x.id == str("requestId"); });
    FileRequestRecord* r = it == state.sharing.requests.end() ? nullptr : &*it;
    const Drive* d = ns ? state.drives.find(*ns) : nullptr;
    if (r == nullptr || d == nullptr || !node || d->tree.find(*node) == nullptr) {
      res.status = 400;
      res.set_content(json::Json{{"code", "bad_request"}, {"detail", "no such request or file"}}.dump(), "application/json");
      return;
    }
    ReceivedFile f{*node, str("uploaderName"), str("uploaderEmail"), state.now(), false};
    auto deadline = r->fields.find("deadline");
    if (deadline != r->fields.end() && deadline->is_string()) {
      auto at = time::parse_rfc3339(deadline->get<std::string>());
      f.late = at && *at < f.at_ms;
    }
    r->received.push_back(std::move(f));
    res.set_content("{}", "application/json");
  });
}

}  // namespace drive::fake
