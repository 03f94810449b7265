// Link-safe resolution of a relative path for writes and removals: every
// folder below the drive folder is entered with O_NOFOLLOW, so no component
// below the drive folder can be a symbolic link. Internal to the disk area.
#pragma once

#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "unique_fd.h"

namespace drive {
class DiskFs;
}

namespace drive::disk {

// The folder that holds the item, opened, and the item's own name (empty
// when the path names the drive folder itself).
struct ParentDir {
  UniqueFd fd;
  std::string name;
};

Result<ParentDir> open_parent(const DiskFs& fs, std::string_view rel);

// The folder `rel` itself, opened by the same walk; a link there is refused.
Result<UniqueFd> open_folder(const DiskFs& fs, std::string_view rel);

// The error of a refused path.
Error unsafe_path(std::string_view rel);

// The Error::Io of an errno value.
Error os_error(int code);

}  // namespace drive::disk
