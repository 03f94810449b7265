// Executor<R>: carries out one claimed operation of a drive against its
// folder (LocalSteps) and the service (any R meeting RemoteApi; HttpRemote in
// the program). `run` checks that the facts the plan rested on still hold,
// does the work, and returns the Outcome the engine records, or a Stop:
// Stop::Defer (the premise is gone for now; `changed` asks for a rescan),
// Stop::Reject (refused, with corrected facts) or Stop::Error.
//
// Nothing on disk is overwritten or removed unless it is exactly what was
// last synced; new content reaches its place through a verified temporary
// file and one rename. Never writes the store or the View.
//
// Built by the sync cycle per operation, borrowing the runner's remote and
// DiskFs; runner thread only. Transfers start block workers (workers.h)
// and join them before returning; the remote must be callable from several
// threads at once. Block traffic is paced by the remote's transport.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/remote_node.h"
#include "drive/executor/attempt.h"
#include "drive/executor/local_steps.h"
#include "drive/remote/http_remote.h"
#include "drive/remote/remote_calls.h"
#include "drive/store/records.h"

namespace drive {

// A download waiting in its temporary file, the file's stat right after
// its flush, and the closed file itself, which can remove its name even
// after its folder was renamed on disk.
struct Fetched {
  std::string path;
  std::optional<FileStat> written;
  WriteFile file;
};

template <RemoteApi R>
class Executor : public LocalSteps {
 public:
  Executor(const R& remote, const DiskFs& disk, NamespaceId ns, std::size_t workers = kWorkers,
           std::shared_ptr<Budget> budget = nullptr, std::shared_ptr<Controls> controls = nullptr)
      : LocalSteps(disk, ns, workers, std::move(budget), std::move(controls)), remote_(remote) {}

  Attempt<Outcome> run(const View& view, const PendingOp& op) const;

  // Kinds that talk to the service (impl/creates.h, impl/moves.h,
  // impl/deletes.h, impl/transfers.h).
  Attempt<Outcome> create_remote(const View& view, const OpId& op_id, const op::CreateRemote& op) const;
  Attempt<Outcome> create_local(const View& view, const OpId& op_id, const op::CreateLocal& op) const;
  Attempt<Outcome> restore_remote(const View& view, const OpId& op_id, const op::RestoreRemote& op) const;
  Attempt<Outcome> upload_file(const View& view, const OpId& op_id, const op::Upload& op) const;
  Attempt<Outcome> download(const View& view, const OpId& op_id, const op::Download& op) const;
  Attempt<Outcome> move_remote(const View& view, const op::MoveRemote& op) const;
  Attempt<Outcome> delete_remote(const View& view, const op::DeleteRemote& op) const;

  // The file's current content as a new revision `op_id` (impl/upload.h).
  Attempt<RemoteNode> upload(const View& view, const OpId& op_id, const NodeState& node, const NodeId& parent,
                             const std::optional<RevisionId>& base, const std::optional<ConflictOrigin>& origin) const;
  // The node's revision, verified, in ".ulodrive-{op}.tmp" beside `target`;
  // blocks that `local_copy` holds are read from it (impl/download.h).
  Attempt<Fetched> fetch(const OpId& op_id, const std::string& target, const NodeState& node,
                         const std::optional<std::string>& local_copy) const;
  // The service's current record of a node as an Outcome for the remote tree.
  Attempt<Outcome> refetch(const NodeId& id) const;
  // A refusal turned into corrected remote facts: always Reject or Error.
  Stop reject_with_current(Error error, const NodeId& id) const;
  // The service's records of what lies in `folder` at another version or
  // place than the remote tree has it, or is unknown to it (impl/deletes.h).
  Attempt<Outcome> changed_below(const View& view, const NodeId& folder) const;

  const R& remote() const { return remote_; }

 private:
  const R& remote_;
};

}  // namespace drive

#include "drive/executor/impl/creates.h"
#include "drive/executor/impl/deletes.h"
#include "drive/executor/impl/download.h"
#include "drive/executor/impl/moves.h"
#include "drive/executor/impl/refetch.h"
#include "drive/executor/impl/run.h"
#include "drive/executor/impl/upload.h"

namespace drive {
extern template class Executor<HttpRemote>;
}
