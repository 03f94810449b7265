// One loaded tree of a drive (remote, local or synced): every record under its
// own id, in id order. Plus the place comparison that the selection rules and
// the planner share. Pure; callable from any thread.
#pragma once

#include <map>

#include "drive/core/ids.h"
#include "drive/core/model.h"

namespace drive {

using NodeMap = std::map<NodeId, NodeState>;

// Same parent (both absent, or equal) and byte-for-byte the same name.
inline bool same_place(const NodeState& a, const NodeState& b) {
  return a.parent_id == b.parent_id && a.name == b.name;
}

}  // namespace drive
