// HttpRemote: the client of the service's HTTPS JSON API. It holds the base
// URL (trailing "/" removed), a shared Transport and a shared Credentials,
// and nothing else: immutable, cheap to copy (copies share the transport and
// credentials), safe to call from several threads at once.
//
// Every call to the API server is one authorised exchange: take a token from
// Credentials::access_token, send once with "Authorization: Bearer {token}";
// on HTTP 401 whose code is "device_wipe", "device_revoked" or
// "account_suspended" fail at once with Error::SignedOut(code); on any other
// 401 call Credentials::refresh with the rejected token and send once more;
// a second 401 is Error::SignedOut with its code (or "unauthorized"). Other
// non-2xx statuses are Error::Http (api::problem); unreadable 2xx bodies
// Error::Serialization. Nothing else retries.
//
// The block gateway calls (get_block, put_block) carry the gateway's transfer
// token instead and never refresh; a gateway URL whose scheme is not http or
// https is refused with Error::Offline before anything is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/cancel.h"
#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/remote_node.h"
#include "drive/core/result.h"
#include "drive/core/transport.h"
#include "drive/remote/account_records.h"
#include "drive/remote/block_records.h"
#include "drive/remote/change_records.h"
#include "drive/remote/remote_calls.h"
#include "drive/remote/tree_records.h"

namespace drive {

class HttpRemote {
 public:
  static HttpRemote with_transport(std::string base, std::shared_ptr<Transport> transport,
                                  std::shared_ptr<Credentials> credentials);

  const std::string& base() const { return base_; }

  // GET /v1/namespaces/{ns}/snapshot?limit={limit}[&pageToken={token}]
  Result<SnapshotPage> snapshot(const NamespaceId& ns, const std::optional<std::string>& page_token,
                                std::uint32_t limit) const;
  // GET /v1/namespaces/{ns}/nodes/{folder}/children?limit={limit}[&pageToken=]
  Result<ChildrenPage> list_children(const NamespaceId& ns, const NodeId& folder,
                                     const std::optional<std::string>& page_token,
                                     std::uint32_t limit) const;
  // GET /v1/namespaces/{ns}/nodes/{node}
  Result<RemoteNode> get_node(const NamespaceId& ns, const NodeId& node) const;
  // PATCH /v1/namespaces/{ns}/nodes/{node} with the update.
  Result<RemoteNode> update_node(const NamespaceId& ns, const NodeId& node,
                                 const NodeUpdate& update) const;
  // DELETE /v1/namespaces/{ns}/nodes/{node}?ifVersion={v}; the body is not read.
  Status trash_node(const NamespaceId& ns, const NodeId& node, std::int64_t if_version) const;
  // POST /v1/namespaces/{ns}/nodes/{node}/restore
  Result<RemoteNode> restore_node(const NamespaceId& ns, const NodeId& node) const;
  // POST /v1/namespaces/{ns}/folders with the new folder.
  Result<RemoteNode> create_folder(const NamespaceId& ns, const NewFolder& folder) const;

  // GET /v1/namespaces/{ns}/changes?cursor={c}&limit={l}
  Result<ChangePage> list_changes(const NamespaceId& ns, std::int64_t cursor,
                                  std::uint32_t limit) const;
  // GET /v1/namespaces/{ns}/changes/wait?cursor={c}&timeoutSeconds={t},
  // with a request time-out of t + 60 s; a fired `cancel` ends it at once
  // (Error::Offline "cancelled").
  Result<ChangeWait> wait_for_changes(const NamespaceId& ns, std::int64_t cursor, std::uint32_t timeout_seconds,
                                      const std::shared_ptr<Cancel>& cancel = nullptr) const;

  // The same long poll for a caller that holds many at once on one thread
  // (`hold_many`): the authorised request, sent by the caller, and the
  // reading of what came back. After a 401 the reading gives no wait but
  // the refreshed token: build the request again with it, and a 401 to that
  // one is Error::SignedOut, as for every call.
  struct HeldWait {
    Request request;
    std::string token;
    bool after_refresh = false;
  };
  struct HeldAnswer {
    std::optional<ChangeWait> wait;
    std::string fresh_token;  // without a wait
  };
  Result<HeldWait> held_wait(const NamespaceId& ns, std::int64_t cursor, std::uint32_t timeout_seconds,
                             std::optional<std::string> fresh_token) const;
  Result<HeldAnswer> held_wait_answer(const HeldWait& wait, Result<Response> answer) const;
  // The transport's set of held exchanges; none when it has none.
  std::unique_ptr<HeldExchanges> hold_many() const { return transport_->hold_many(); }

  // POST /v1/namespaces/{ns}/blocks/missing
  Result<UploadPlan> find_missing_blocks(const NamespaceId& ns,
                                         const std::vector<BlockDeclaration>& blocks,
                                         const std::optional<NodeId>& target) const;
  // POST /v1/namespaces/{ns}/revisions
  Result<RemoteNode> commit_revision(const NamespaceId& ns, const CommitRevision& revision) const;
  // GET /v1/namespaces/{ns}/revisions/{rev}/manifest[?nodeId={node}]
  Result<Manifest> get_manifest(const NamespaceId& ns, const RevisionId& revision,
                                const std::optional<NodeId>& node) const;
  // GET /v1/namespaces/{ns}/conflicts
  Result<std::vector<OpenConflict>> open_conflicts(const NamespaceId& ns) const;
  // GET {gateway}/v1/blocks/{ns}/{hash}: the body bytes, unchecked.
  Result<std::string> get_block(const BlockGateway& gateway, const NamespaceId& ns,
                                const ContentHash& hash) const;
  // PUT {gateway}/v1/blocks/{ns}/{hash}, "application/octet-stream".
  Status put_block(const BlockGateway& gateway, const NamespaceId& ns, const ContentHash& hash,
                   std::string_view data) const;

  // GET /v1/me/devices: the first device flagged current, or none.
  Result<std::optional<ApiDevice>> current_device() const;
  // GET /v1/namespaces: the drives in the server's order.
  Result<std::vector<ApiNamespace>> list_namespaces() const;
  // GET /v1/organizations: the organizations in the server's order.
  Result<std::vector<ApiOrganization>> list_organizations() const;

 private:
  HttpRemote(std::string base, std::shared_ptr<Transport> transport,
            std::shared_ptr<Credentials> credentials);

  // Builds one attempt (method, URL, body; no bearer yet).
  using Build = std::function<Result<Request>()>;

  // The authorised exchange; returns the final response, any status but
  // 401, or the error of the frame.
  Result<Response> exchange(const Build& build) const;
  Result<Response> exchange(Method method, const std::string& path) const;
  Result<Response> exchange_json(Method method, const std::string& path,
                                 const json::Json& body) const;
  // A 401 to `token`: Error::SignedOut for a sign-out code or after a
  // refresh, else the refreshed token.
  Result<std::string> refused(const Response& response, const std::string& token, bool after_refresh) const;
  // The request of wait_for_changes, without its bearer.
  Request change_wait_request(const NamespaceId& ns, std::int64_t cursor, std::uint32_t timeout_seconds) const;
  Result<Response> gateway(const BlockGateway& gateway, Request request) const;
  std::string url(std::string_view path) const { return base_ + std::string(path); }

  std::string base_;
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Credentials> credentials_;
};

static_assert(RemoteApi<HttpRemote>);

}  // namespace drive
