// Block uploads and downloads, revision commits, manifests and conflicts.
#include <algorithm>
#include <cctype>

#include "drive/remote/http_remote.h"
#include "drive/remote/api_frame.h"

namespace drive {

namespace {

// Moves file content: it asks which blocks are missing, commits revisions, and fetches manifests
// and conflicts through the authorised exchange, while block bytes go straight to a gateway. An
// UploadPlan or Manifest supplies the BlockGateway with its url and token. get_block and put_block
// pass it to block_url, which checks the scheme, and then to the gateway method, which sends once
// without any refresh.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for most negative values, and a plain char holding a byte above
           // 127 may be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The gateway URL comes from a response body; only plain web URLs may carry
// the transfer token.
Result<std::string> block_url(const BlockGateway& gateway, const NamespaceId& ns,
                              const ContentHash& hash) {
  if (!starts_with_nocase(gateway.url, "http://") && !starts_with_nocase(gateway.url, "https://"))
    return Error::offline("block gateway url is not http or https");
  return api::trim_base(gateway.url) + "/v1/blocks/" + ns.to_string() + "/" + hash.to_hex();
}

}  // namespace

// A 401 here becomes an ordinary Http error like other refusals, because the token came with the
// gateway and not from credentials_.
Result<Response> HttpRemote::gateway(const BlockGateway& gateway, Request request) const {
  request.bearer(gateway.token);
  DRIVE_ASSIGN(Response response, transport_->send(std::move(request)));
  if (!api::is_success(response.status)) return api::problem(response.status, response.body);
  return response;
}

Result<UploadPlan> HttpRemote::find_missing_blocks(const NamespaceId& ns,
                                                  const std::vector<BlockDeclaration>& blocks,
                                                  const std::optional<NodeId>& target) const {
  DRIVE_ASSIGN(Response response,
               exchange_json(Method::Post, "/v1/namespaces/" + ns.to_string() + "/blocks/missing",
                             missing_blocks_body(blocks, target)));
  return api::json<UploadPlan>(std::move(response));
}

// A refusal such as 409 comes back as an Http error from api::json, before any node is read.
Result<RemoteNode> HttpRemote::commit_revision(const NamespaceId& ns,
                                              const CommitRevision& revision) const {
  DRIVE_ASSIGN(Response response,
               exchange_json(Method::Post, "/v1/namespaces/" + ns.to_string() + "/revisions",
                             revision));
  DRIVE_ASSIGN(ApiNode node, api::json<ApiNode>(std::move(response)));
  return RemoteNode::from(std::move(node));
}

Result<Manifest> HttpRemote::get_manifest(const NamespaceId& ns, const RevisionId& revision,
                                         const std::optional<NodeId>& node) const {
  std::string path =
      "/v1/namespaces/" + ns.to_string() + "/revisions/" + revision.to_string() + "/manifest";
  if (node) path += "?nodeId=" + node->to_string();
  DRIVE_ASSIGN(Response response, exchange(Method::Get, path));
  return api::json<Manifest>(std::move(response));
}

Result<std::vector<OpenConflict>> HttpRemote::open_conflicts(const NamespaceId& ns) const {
  DRIVE_ASSIGN(Response response,
               exchange(Method::Get, "/v1/namespaces/" + ns.to_string() + "/conflicts"));
  DRIVE_ASSIGN(json::Json body, api::json<json::Json>(std::move(response)));
  // The typed reads inside may fail on a missing or wrong member; guard turns that into a failed
  // Result.
  return json::guard([&] {
    json::Object list(body, "struct ApiConflictList");
    return list.req<std::vector<OpenConflict>>("items");
  });
}

Result<std::string> HttpRemote::get_block(const BlockGateway& gateway, const NamespaceId& ns,
                                         const ContentHash& hash) const {
  DRIVE_ASSIGN(std::string target, block_url(gateway, ns, hash));
  // The parameter hides the method of the same name, so this-> is needed to reach it.
  DRIVE_ASSIGN(Response response, this->gateway(gateway, Request::make(Method::Get, target)));
  return std::move(response.body);
}

Status HttpRemote::put_block(const BlockGateway& gateway, const NamespaceId& ns,
                            const ContentHash& hash, std::string_view data) const {
  DRIVE_ASSIGN(std::string target, block_url(gateway, ns, hash));
  Request request = Request::make(Method::Put, target);
  // The request has to own the bytes, since data is a view into the caller's memory.
  request.body = std::string(data);
  request.header("application/octet-stream");
  DRIVE_TRY(this->gateway(gateway, std::move(request)));
  return {};
}

}  // namespace drive
