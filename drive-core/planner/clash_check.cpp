/*
 * Rewrites planned moves whose target name is still held by another item. Learning records, per
 * side, the name each moving item is heading for; checking then looks up the current holder in
 * that side's name index and may replace the operation in place. Every operation must be learned
 * before the first check, because the cycle search follows those recorded targets and would stop
 * short at a missing one.
 */
#include "clash_check.h"

#include "drive/planner/names.h"

namespace drive::planner {

namespace {
// Bounds the walk: a cycle of up to 4096 items is found, a longer one counts as none and its moves
// stay unchanged.
constexpr std::size_t kMaxChain = 4096;
}

void ClashCheck::learn(const Op& op) {
  if (const auto* m = op.get_if<Op::MoveRemote>()) remote_heading_.insert_or_assign(m->id, key_of(m->parent_id, m->name));
  if (const auto* m = op.get_if<Op::MoveLocal>()) local_heading_.insert_or_assign(m->id, key_of(m->parent_id, m->name));
}

void ClashCheck::check(Op& op) {
  if (auto* m = op.get_if<Op::MoveRemote>()) {
    op = check_remote_move(std::move(*m));
  } else if (auto* l = op.get_if<Op::MoveLocal>()) {
    op = check_local_move(std::move(*l));
  }
}

Op ClashCheck::check_remote_move(Op::MoveRemote move) {
  const NameKey target = key_of(move.parent_id, move.name);
  const NodeId* occupant = scope_.remote_names.find(target);
  // A change of letter case only, such as a.txt to A.txt, finds the item itself under the key and
  // needs no rename.
  if (occupant == nullptr || *occupant == move.id) return move;
  const NodeId& o = *occupant;
  if (scope_.holds(o, kRemoteDeletion)) return move;
  if (const NodeState* ol = scope_.local_of(o); ol != nullptr && key_of(*ol) != target) {
    // The occupant is moving away on disk: wait for it, unless it is waiting
    // for this move in turn.
    if (closes_cycle(scope_.remote_names, remote_heading_, move.id, target)) {
      if (auto name = detour(move.parent_id, move.name)) move.name = std::move(*name);
    }
    return move;
  }
  return Op::ConflictRename{move.id, conflict_name(move.name, scope_.ctx), o, ConflictReason::Name};
}

Op ClashCheck::check_local_move(Op::MoveLocal move) {
  const NameKey target = key_of(move.parent_id, move.name);
  const NodeId* occupant = scope_.local_names.find(target);
  if (occupant == nullptr || *occupant == move.id) return move;
  // A holder with no planned local move leaves this move as it is; unlike the remote side, no
  // conflicted rename is made here.
  if (local_heading_.contains(*occupant) &&
      closes_cycle(scope_.local_names, local_heading_, move.id, target)) {
    if (auto name = detour(move.parent_id, move.name)) move.name = std::move(*name);
  }
  return move;
}

// Follows target -> its occupant -> the occupant's target ... and answers
// whether that comes back to `start` with `start` the least id on the way.
bool ClashCheck::closes_cycle(const NameIndex& occupants, const std::unordered_map<NodeId, NameKey>& heading,
                              const NodeId& start, const NameKey& target) const {
  // With 1 heading for b and 2 for a, the walk from 1 returns with least 1 and answers true; from
  // 2 it also ends with least 1 and answers false, so one item steps aside.
  NodeId least = start;
  const NameKey* key = &target;
  std::unordered_set<NodeId> seen;
  for (std::size_t step = 0; step < kMaxChain; ++step) {
    const NodeId* occupant = occupants.find(*key);
    if (occupant == nullptr) return false;
    const NodeId& o = *occupant;
    if (o == start) return least == start;
    if (!seen.insert(o).second) return false;  // a cycle that does not hold `start`
    auto next = heading.find(o);
    if (next == heading.end()) return false;
    if (o < least) least = o;
    key = &next->second;
  }
  return false;
}

std::optional<std::string> ClashCheck::detour(const std::optional<NodeId>& parent, const std::string& name) {
  auto found = free_name(name, [&](const std::string& candidate) -> Result<bool> {
    const NameKey key = key_of(parent, candidate);
    // The name indexes don't show names handed out earlier in this plan, so claimed_ keeps two
    // detours from picking the same one.
    return scope_.remote_names.contains(key) || scope_.local_names.contains(key) || claimed_.contains(key);
  });
  // Without a free name the callers keep the move's original target.
  if (!found) return std::nullopt;
  claimed_.insert(key_of(parent, *found));
  return std::move(*found);
}

}  // namespace drive::planner
