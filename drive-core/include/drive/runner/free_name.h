// Local name helpers of the runner: a free name in a folder of the drive and
// whether two paths hold the same file. Runner thread only (they read the
// disk, hold nothing).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"

namespace drive::runner {

// The relative path of `name` in `parent` (the drive folder when absent), or
// of the first free "{stem} {n}{ext}" for n = 2..999 ("report 2.pdf",
// "archive.tar 2.gz", ".profile 2"). Disk failures other than "not found"
// are returned; all taken: Error::InvalidValue "no free name for {name}".
Result<std::string> free_name(const DiskFs& fs, const std::optional<std::string>& parent, std::string_view name);

// True when the item at `rel` in the drive folder (a link there is never the
// same) and the file at the path `outside` (links followed) are the same
// file, or have equal sizes and equal whole-file content hashes. Any
// failure: false.
bool same_file(const DiskFs& fs, std::string_view rel, const std::filesystem::path& outside);

}  // namespace drive::runner
