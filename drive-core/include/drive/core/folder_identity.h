// FolderIdentity: which folder a drive folder's path leads to, as stat gives
// it: the device number of the file system it lives on and its inode. A
// drive folder that is a mount point has another identity once its disk is
// unmounted, although its path still names a folder. Plain value.
#pragma once

#include <cstdint>

namespace drive {

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

}  // namespace drive
