// What a completed operation leaves in the store: the statistics' count of
// the bytes it moved and whether a conflicted copy reached the service, and
// the staging of the completion itself. Pure apart from the Staged given;
// any thread.
#pragma once

#include <cstdint>

#include "drive/core/result.h"
#include "drive/engine/outcome.h"
#include "drive/engine/view.h"
#include "drive/store/records.h"
#include "drive/store/staged.h"

namespace drive {

struct Completion {
  std::int64_t bytes = 0;
  bool conflict = false;
};

namespace engine {

// The file that the operation sends to the service (Upload, or CreateRemote
// / RestoreRemote of a file); nullptr for any other operation.
const NodeState* uploaded_file(const Op& op);

// Bytes: the size of the outcome's first index entry for the operation's
// node, else of the View's entry for it, else 0. Conflict: the View's entry
// has `conflict_of` and the operation uploads a file.
Completion completion_of(const View& view, const PendingOp& op, const Outcome& outcome);

// Stages the completion of the queued operation `op` with its outcome: the
// statistics, the queue, then the outcome. For an operation no longer
// queued, only the queue's refusal (nothing else is staged).
Status stage_completion(Staged& staged, const View& view, const OpId& op, const Outcome& outcome);

}  // namespace engine
}  // namespace drive
