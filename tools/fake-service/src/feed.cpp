/*
 * Appends numbered changes to a deque that stays sorted by `seq`, which lets reads find a cursor
 * by binary search and expiry trim from the front.
 */
#include "feed.h"

#include <algorithm>

namespace drive::fake {

std::int64_t Feed::append(ChangeOp op, ApiNode node, std::optional<DeviceId> device) {
  entries_.push_back(Change{++head_, op, std::move(node), device});
  return head_;
}

std::vector<Change> Feed::after(std::int64_t cursor, std::size_t limit) const {
  std::vector<Change> out;
  // Finds the first entry above the cursor: with 3, 4, 5 and cursor 3 it starts at 4.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), cursor,
                             [](std::int64_t c, const Change& e) { return c < e.seq; });
  for (; it != entries_.end() && out.size() < limit; ++it) out.push_back(*it);
  return out;
}

void Feed::expire_before(std::int64_t seq) {
  // The floor never falls or passes the head: with head 5, a `seq` of 9 gives floor 5, and cursor
  // 5 is still accepted.
  floor_ = std::max(floor_, std::min(seq, head_));
  while (!entries_.empty() && entries_.front().seq <= floor_) entries_.pop_front();
}

}  // namespace drive::fake
