// The last step of a drive plan (module-internal): moves that would take a
// name another item holds.
//
// A move onto the service's name of another item becomes a conflicted rename,
// unless that item is being deleted there or is itself moving away on disk.
// Moves whose targets form a cycle (two items swapping names, on either side)
// can never go first, each waiting for the other; the least id of the cycle
// therefore goes to a free numbered name, which lets the others finish and
// leaves it a plain move on the next plan.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drive/op/op.h"
#include "plan_scope.h"

namespace drive::planner {

class ClashCheck {
 public:
  explicit ClashCheck(const PlanScope& scope) : scope_(scope) {}

  // Learns where a planned operation takes its item; every operation of the
  // plan goes through here before the first check.
  void learn(const Op& op);

  // Replaces or renames `op` in place when it clashes.
  void check(Op& op);

 private:
  Op check_remote_move(Op::MoveRemote move);
  Op check_local_move(Op::MoveLocal move);
  bool closes_cycle(const NameIndex& occupants, const std::unordered_map<NodeId, NameKey>& heading,
                    const NodeId& start, const NameKey& target) const;
  // A free name beside `name` in `parent` on both sides, or nothing.
  std::optional<std::string> detour(const std::optional<NodeId>& parent, const std::string& name);

  const PlanScope& scope_;
  std::unordered_map<NodeId, NameKey> remote_heading_;
  std::unordered_map<NodeId, NameKey> local_heading_;
  std::unordered_set<NameKey, NameKeyHash> claimed_;
};

}  // namespace drive::planner
