// One drive's change feed: every change of the tree as one entry with a
// sequence number that strictly increases from 1, the node as it is after
// the change, and the device that made it. A cursor is the sequence number
// of the last entry a client has seen (0: none). Old entries can be
// expired; a cursor below the expiry point, a negative one, or one beyond
// the newest entry is no longer accepted (the service answers 410).
//
// Not thread-safe: the service's state lock guards every call; waiting for
// new entries is the service's condition variable, not this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/remote_node.h"

namespace drive::fake {

struct Change {
  std::int64_t seq = 0;
  ChangeOp op = ChangeOp::Create;
  ApiNode node;
  std::optional<DeviceId> device;
};

class Feed {
 public:
  std::int64_t head() const { return head_; }
  std::int64_t append(ChangeOp op, ApiNode node, std::optional<DeviceId> device);
  bool accepts(std::int64_t cursor) const { return cursor >= floor_ && cursor <= head_; }
  // Entries after an accepted cursor, oldest first, at most `limit`.
  std::vector<Change> after(std::int64_t cursor, std::size_t limit) const;
  // Drops the entries up to `seq` (at most the head) and refuses the
  // cursors below it from now on.
  void expire_before(std::int64_t seq);

 private:
  friend struct StateAccess;
  std::deque<Change> entries_;
  std::int64_t head_ = 0;
  std::int64_t floor_ = 0;
};

}  // namespace drive::fake
