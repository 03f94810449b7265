/*
 * Sorts a batch of pending operations in place into running order. The kind picks one of four
 * ranks, and lower ranks go first, so removals precede moves, and moves precede creations and
 * transfers. Inside a rank, depth decides, then creation time, then the position the operation
 * came in with.
 */
#include "drive/executor/order.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace drive::executor {
namespace {

using Key = std::tuple<std::uint8_t, std::int64_t, std::int64_t>;

}  // namespace

std::uint8_t rank(OpKind kind) {
  switch (kind) {
    case OpKind::ConflictCopy:
    case OpKind::MarkSynced:
    case OpKind::ForgetSynced:
    case OpKind::Adopt:
    case OpKind::ConflictRename:
      return 0;
    case OpKind::DeleteRemote:
    case OpKind::DeleteLocal:
    case OpKind::Evict:
      return 1;
    case OpKind::MoveRemote:
    case OpKind::MoveLocal:
      return 2;
    case OpKind::CreateRemote:
    case OpKind::CreateLocal:
    case OpKind::Upload:
    case OpKind::Download:
    case OpKind::RestoreRemote:
      return 3;
  }
  return 3;
}

void order_by(std::span<PendingOp> ops, const std::function<std::uint64_t(const NodeId&)>& depth_of) {
  if (ops.size() <= 1) return;
  // The view does not change while sorting, so each key is computed once.
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const PendingOp& op = ops[i];
    const std::uint8_t r = rank(op.payload.kind());
    // Capping at the signed maximum keeps the cast from turning negative and lets the depth be
    // negated without overflow.
    const std::uint64_t d = std::min<std::uint64_t>(depth_of(op.node_id()), std::numeric_limits<std::int64_t>::max());
    const auto depth = static_cast<std::int64_t>(d);
    // Negating depth in rank 1 puts contents before their folder: depths 0, 2, 1 become 0, -2, -1
    // and sort as 2, 1, 0.
    keyed.emplace_back(Key{r, r == 1 ? -depth : depth, op.created_at}, i);
  }
  // Equal keys keep their claimed order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PendingOp> sorted;
  sorted.reserve(ops.size());
  // Each index occurs once in the keys, so no operation is moved from twice.
  for (const auto& k : keyed) sorted.push_back(std::move(ops[k.second]));
  std::move(sorted.begin(), sorted.end(), ops.begin());
}

}  // namespace drive::executor
