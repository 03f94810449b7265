// Tree listings and single-node operations.
#include "drive/remote/http_remote.h"
#include "drive/remote/api_frame.h"

namespace drive {

namespace {

// Reads folder trees page by page and changes single nodes, with every request going through the
// authorised exchange. The listing calls build a path with a limit and an optional page token and
// parse a whole page. The node calls other than create_folder extend nodes_path, which ends in a
// slash, with an id. They share read_node to turn the reply into a RemoteNode, except trash_node,
// which returns just a status.
std::string nodes_path(const NamespaceId& ns) {
  return "/v1/namespaces/" + ns.to_string() + "/nodes/";
}

// The token is joined with &, so the path must already hold a query, as ?limit=10 does. Encoding
// keeps characters such as & inside the token from being read as further parameters.
std::string with_page_token(std::string path, const std::optional<std::string>& token) {
  if (token) path += "&pageToken=" + api::urlencode(*token);
  return path;
}

// api::json deals with a refused status or a malformed body first, so RemoteNode::from sees a node
// that parsed.
Result<RemoteNode> read_node(Response response) {
  DRIVE_ASSIGN(ApiNode node, api::json<ApiNode>(std::move(response)));
  return RemoteNode::from(std::move(node));
}

}  // namespace

Result<SnapshotPage> HttpRemote::snapshot(const NamespaceId& ns,
                                         const std::optional<std::string>& page_token,
                                         std::uint32_t limit) const {
  std::string path = with_page_token(
      "/v1/namespaces/" + ns.to_string() + "/snapshot?limit=" + std::to_string(limit), page_token);
  DRIVE_ASSIGN(Response response, exchange(Method::Get, path));
  return api::json<SnapshotPage>(std::move(response));
}

Result<ChildrenPage> HttpRemote::list_children(const NamespaceId& ns, const NodeId& folder,
                                              const std::optional<std::string>& page_token,
                                              std::uint32_t limit) const {
  std::string path = with_page_token(
      nodes_path(ns) + folder.to_string() + "/children?limit=" + std::to_string(limit), page_token);
  DRIVE_ASSIGN(Response response, exchange(Method::Get, path));
  return api::json<ChildrenPage>(std::move(response));
}

Result<RemoteNode> HttpRemote::get_node(const NamespaceId& ns, const NodeId& node) const {
  DRIVE_ASSIGN(Response response, exchange(Method::Get, nodes_path(ns) + node.to_string()));
  return read_node(std::move(response));
}

Result<RemoteNode> HttpRemote::update_node(const NamespaceId& ns, const NodeId& node,
                                          const NodeUpdate& update) const {
  DRIVE_ASSIGN(Response response,
               exchange_json(Method::Patch, nodes_path(ns) + node.to_string(), update));
  return read_node(std::move(response));
}

Status HttpRemote::trash_node(const NamespaceId& ns, const NodeId& node,
                             std::int64_t if_version) const {
  std::string path = nodes_path(ns) + node.to_string() + "?ifVersion=" + std::to_string(if_version);
  DRIVE_ASSIGN(Response response, exchange(Method::Delete, path));
  // No body is parsed here, so the status has to be checked by hand; the other calls get that from
  // api::json.
  if (!api::is_success(response.status)) return api::problem(response.status, response.body);
  return {};
}

Result<RemoteNode> HttpRemote::restore_node(const NamespaceId& ns, const NodeId& node) const {
  DRIVE_ASSIGN(Response response,
               exchange(Method::Post, nodes_path(ns) + node.to_string() + "/restore"));
  return read_node(std::move(response));
}

Result<RemoteNode> HttpRemote::create_folder(const NamespaceId& ns, const NewFolder& folder) const {
  DRIVE_ASSIGN(Response response,
               exchange_json(Method::Post, "/v1/namespaces/" + ns.to_string() + "/folders", folder));
  return read_node(std::move(response));
}

}  // namespace drive
