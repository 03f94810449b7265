// Files only the user may read. The application's own data (session,
// settings, sync configuration, state databases and their statistics) names
// every file of the user's drives, so its folders are 0700 and its files
// 0600, whatever the umask. The one rule for every writer of that data;
// never applied to the sync root or a drive folder. Any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "drive/core/result.h"

namespace drive {

inline constexpr mode_t kOwnerOnlyFile = 0600;
inline constexpr mode_t kOwnerOnlyDir = 0700;

// Creates `dir` and its missing parents, each 0700. `dir` itself, when it was
// there already (from a version that made it 0755), is set to 0700; folders
// above it that were there stay as they are. Error::Io on failure.
Status make_owner_only_dirs(const std::filesystem::path& dir);

// Sets the mode of the file at `path` to 0600 by name, never through a
// descriptor: closing one of a file that SQLite holds open in this process
// would drop SQLite's locks. A missing file is no failure.
Status tighten_owner_only(const std::filesystem::path& path);

// The file at `path` exists and is 0600: created empty when missing, else
// tightened. For a file that another library then opens by name (SQLite,
// which gives its -wal, -shm and -journal files the main file's mode).
Status make_owner_only_file(const std::filesystem::path& path);

}  // namespace drive
