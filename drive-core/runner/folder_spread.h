// Spreading a batch's file placements over their folders, so that the
// transfers running at once make their files in different folders: on
// ext4 the creation and the rename of a file hold its folder's lock while
// the file system picks an inode, and eight threads queued on one folder
// spend their time spinning on it.
//
// Within each run of consecutive operations that `folder_of` gives a folder,
// the operations are taken round by round, one of each folder in the order
// the folders first appear; the operations of one folder keep their order,
// and an operation without a folder stays where it is and bounds the runs on
// either side of it. Pure; runner thread.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "drive/core/ids.h"
#include "drive/store/records.h"

namespace drive::runner {

void spread_by_folder(std::span<PendingOp> ops,
                      const std::function<std::optional<NodeId>(const PendingOp&)>& folder_of);

}  // namespace drive::runner
