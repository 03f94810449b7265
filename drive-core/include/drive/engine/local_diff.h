// LocalDiff: what a scan of the drive folder changes against the View's local
// tree and index, worked out in memory so that an unchanged folder costs no
// store write. Records and entries count as changed when any field differs.
// Pure; never fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/engine/view.h"
#include "drive/store/records.h"
#include "drive/store/staged.h"

namespace drive::engine {

struct LocalDiff {
  std::vector<NodeId> deletes;      // View records the scan lacks, ascending id
  std::vector<NodeState> upserts;   // new or changed scanned records, scan order
  std::vector<std::string> removed; // View paths the scan lacks, ascending
  std::vector<IndexEntry> entries;  // new or changed scanned entries, ascending path

  std::uint64_t size() const { return deletes.size() + upserts.size() + removed.size() + entries.size(); }
  // Stages deletes, upserts, removed paths, entries, in that order.
  void stage(Staged& staged) const;
};

LocalDiff local_diff(const View& view, const std::vector<NodeState>& nodes, const Index& index);

}  // namespace drive::engine
