// The working structures of one drive plan (module-internal): what is visible
// on each side, the dirty subtrees, the name indexes, and one row per node id
// with its three records and the facts that the classification found. Built
// afresh by every plan_tree call and dropped when it returns; everything is
// borrowed from the caller's trees.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "drive/planner/context.h"
#include "drive/planner/tree_facts.h"

namespace drive::planner {

// Facts about one node id, as bits of Row::facts.
enum Fact : std::uint16_t {
  kRemoteDirty = 1 << 0,     // it or something below it is new or changed on the service
  kLocalDirty = 1 << 1,      // the same on disk
  kEvict = 1 << 2,           // unchanged, unmoved local copy outside the selection
  kRestore = 1 << 3,         // gone on the service, changed below on disk: put back
  kLocalDeletion = 1 << 4,   // gone on the service, unchanged on disk
  kRemoteDeletion = 1 << 5,  // gone on disk, unchanged on the service
  kHoldsMover = 1 << 6,      // gone on disk; on the service it still holds an item moved away on disk
  kReceivesMover = 1 << 7,   // gone on the service; on disk it holds an item moved in
  kOffDisk = 1 << 8,         // only on the service, and its name, or a folder's above it, cannot be on disk
  kUnsafeName = 1 << 9,      // on the service under a name that cannot be on disk, in the selection,
                             // below no kOffDisk folder: the item the drive reports as missing
  kReceivesRemoteMover = 1 << 10,  // gone on disk; on the service it holds an item moved in
  kCaseTwin = 1 << 11,       // to come to a disk that folds case, where another item that the service
                             // holds in that folder has its name in another letter case: also missing
};

struct Row {
  NodeId id = NodeId::from_bytes({});  // a plain default; the row always sets it
  const NodeState* synced = nullptr;
  const NodeState* local = nullptr;   // visible local record
  const NodeState* remote = nullptr;  // visible remote record
  std::uint16_t facts = 0;

  bool has(Fact fact) const { return (facts & fact) != 0; }
};

struct PlanScope {
  const PlanContext& ctx;
  NodeId root;
  const std::set<NodeId>* selection;  // nullptr: every node is in scope
  bool mirror;

  VisibleMap remote;
  VisibleMap local;
  NameIndex remote_names;
  NameIndex local_names;
  // Only on a disk that tells letter case apart: the local names as they are.
  NameIndex local_exact_names;
  // Every visible id of both sides and every synced id, without the root, in
  // ascending order.
  std::vector<Row> rows;

  bool has_selection() const { return selection != nullptr; }
  // True only with a selection that lacks the id.
  bool outside(const NodeId& id) const { return selection != nullptr && !selection->contains(id); }

  // nullptr for an id that is in no tree (or is the root).
  const Row* row_of(const NodeId& id) const;
  bool holds(const std::optional<NodeId>& id, Fact fact) const {
    if (!id) return false;
    const Row* row = row_of(*id);
    return row != nullptr && row->has(fact);
  }
  const NodeState* local_of(const NodeId& id) const { return local.find(id); }

  // The local item that `remote` would meet on disk under its name, or
  // nullptr: one that holds the name exactly, or in another letter case
  // unless both are on the service and the disk tells them apart. An item
  // only on disk that holds it in any letter case is planned under its own id.
  const NodeId* local_holder(const NodeState& remote) const;
  // The other item that holds `remote`'s name on a disk that folds case and
  // is in that folder on the service too; nullptr when none does.
  const NodeId* case_twin(const NodeState& remote) const;
};

// Visibility, dirty subtrees, name indexes, the rows, the evictions (only with
// a selection), the names that cannot be on disk, the classification and the
// letter-case twins.
PlanScope make_scope(const PlanContext& ctx, const NodeMap& remote, const NodeMap& local, const NodeMap& synced,
                     const NodeId& root, const std::set<NodeId>* selection, bool mirror);

}  // namespace drive::planner
