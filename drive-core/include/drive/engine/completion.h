// What the statistics count for one completed operation: the bytes it moved
// and whether a conflicted copy reached the service. Pure; any thread.
#pragma once

#include <cstdint>

#include "drive/engine/outcome.h"
#include "drive/engine/view.h"
#include "drive/store/records.h"

namespace drive {

struct Completion {
  std::int64_t bytes = 0;
  bool conflict = false;
};

namespace engine {

// Bytes: the size of the outcome's first index entry for the operation's
// node, else of the View's entry for it, else 0. Conflict: the View's entry
// has `conflict_of` and the operation uploads a file (Upload, or CreateRemote
// / RestoreRemote of a file).
Completion completion_of(const View& view, const PendingOp& op, const Outcome& outcome);

}  // namespace engine
}  // namespace drive
