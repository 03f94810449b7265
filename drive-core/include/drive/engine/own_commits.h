// This device's own revision commits and what they leave in the trees.
//
// Every revision the device commits carries the id of the queued operation
// that uploads it as its revision id (commit_revision_id). So a remote
// record whose revision id is the id of an upload still in the queue is
// that upload's own commit: the service made it, but the program ended or
// the connection broke before its answer was recorded. Taken for a change
// from elsewhere, it would meet any later local edit of the file as a
// conflict. finish_lost_commits finishes such an upload as its answer
// would have: the records of after_commit, the completion counted, the
// operation out of the queue.
//
// Pure apart from the Staged and the View they are given; cannot fail but
// for the queue's own refusals.
#pragma once

#include <cstddef>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/result.h"
#include "drive/engine/outcome.h"
#include "drive/engine/view.h"
#include "drive/store/staged.h"

namespace drive::engine {

// The revision id of the commit that the operation `op` makes.
inline RevisionId commit_revision_id(const OpId& op) { return op.as<RevisionId>(); }

// The remote and synced records after `uploaded` was committed as
// `committed`: the synced record keeps its place and takes the committed
// content, revision and version (a file new to the service takes the whole
// committed record). With `clear`, the node's index entry loses its
// conflict marks (a conflicted copy that reached the service).
Outcome after_commit(const View& view, const NodeState& uploaded, const NodeState& committed, bool clear);

// Finishes every queued upload (Upload, or CreateRemote / RestoreRemote of
// a file) not in flight whose commit the remote tree of `view` already
// holds, staging it on `staged` and applying it to `view` alike. Returns how
// many. `staged` and `view` hold the same state.
Result<std::size_t> finish_lost_commits(Staged& staged, View& view);

}  // namespace drive::engine
