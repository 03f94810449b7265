// PlanContext: what planning needs of the world besides the trees: the device
// label and today's date for naming conflicted copies, and whether the disk
// tells names apart by letter case. Built by the runner when it starts, when
// it applies intents and at every cycle; a plain value passed by reference
// into planning.
#pragma once

#include <string>

namespace drive::planner {

struct PlanContext {
  // The name under which this device is known to the service, or a local
  // fallback.
  std::string label;
  // Today's UTC date as "YYYY-MM-DD".
  std::string date;
  // The drive folder's file system holds no two names in a folder that
  // differ only in letter case (DiskFs::folds_case).
  bool disk_folds_case = false;
  friend bool operator==(const PlanContext&, const PlanContext&) = default;
};

}  // namespace drive::planner
