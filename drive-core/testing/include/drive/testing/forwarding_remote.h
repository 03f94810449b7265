// A remote for tests that passes every call of RemoteApi on to an inner
// remote (the real client, usually). A test remote derives from it and
// declares only the calls it watches or steers; its own member of a name
// hides the forwarding one. Const and thread-safe as far as the inner
// remote is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/remote/http_remote.h"
#include "drive/remote/remote_calls.h"

namespace drive::testing {

template <RemoteApi Inner = HttpRemote>
class ForwardingRemote {
 public:
  explicit ForwardingRemote(Inner inner) : inner_(std::move(inner)) {}

  Result<SnapshotPage> snapshot(const NamespaceId& ns, const std::optional<std::string>& t, std::uint32_t l) const {
    return inner_.snapshot(ns, t, l);
  }
  Result<ChildrenPage> list_children(const NamespaceId& ns, const NodeId& f, const std::optional<std::string>& t,
                                     std::uint32_t l) const {
    return inner_.list_children(ns, f, t, l);
  }
  Result<RemoteNode> get_node(const NamespaceId& ns, const NodeId& n) const { return inner_.get_node(ns, n); }
  Result<RemoteNode> update_node(const NamespaceId& ns, const NodeId& n, const NodeUpdate& u) const {
    return inner_.update_node(ns, n, u);
  }
  Status trash_node(const NamespaceId& ns, const NodeId& n, std::int64_t v) const { return inner_.trash_node(ns, n, v); }
  Result<RemoteNode> restore_node(const NamespaceId& ns, const NodeId& n) const { return inner_.restore_node(ns, n); }
  Result<RemoteNode> create_folder(const NamespaceId& ns, const NewFolder& f) const { return inner_.create_folder(ns, f); }
  Result<ChangePage> list_changes(const NamespaceId& ns, std::int64_t c, std::uint32_t l) const {
    return inner_.list_changes(ns, c, l);
  }
  Result<ChangeWait> wait_for_changes(const NamespaceId& ns, std::int64_t c, std::uint32_t t) const {
    return inner_.wait_for_changes(ns, c, t);
  }
  Result<UploadPlan> find_missing_blocks(const NamespaceId& ns, const std::vector<BlockDeclaration>& b,
                                         const std::optional<NodeId>& t) const {
    return inner_.find_missing_blocks(ns, b, t);
  }
  Result<RemoteNode> commit_revision(const NamespaceId& ns, const CommitRevision& c) const {
    return inner_.commit_revision(ns, c);
  }
  Result<Manifest> get_manifest(const NamespaceId& ns, const RevisionId& r, const std::optional<NodeId>& n) const {
    return inner_.get_manifest(ns, r, n);
  }
  Result<std::vector<OpenConflict>> open_conflicts(const NamespaceId& ns) const { return inner_.open_conflicts(ns); }
  Result<std::string> get_block(const BlockGateway& g, const NamespaceId& ns, const ContentHash& h) const {
    return inner_.get_block(g, ns, h);
  }
  Status put_block(const BlockGateway& g, const NamespaceId& ns, const ContentHash& h, std::string_view d) const {
    return inner_.put_block(g, ns, h, d);
  }

 protected:
  const Inner& inner() const { return inner_; }

 private:
  Inner inner_;
};

}  // namespace drive::testing
