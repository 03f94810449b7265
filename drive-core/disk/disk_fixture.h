// Small helpers for the disk area's tests: real files in a TempDir.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "drive/testing/files.h"

namespace drive::disk::testing {

using drive::testing::read_file;
using drive::testing::write_file;

// Sets the modification time, in nanoseconds since the epoch.
inline void set_mtime(const std::filesystem::path& p, std::int64_t ns) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  times[1].tv_nsec = static_cast<long>(ns % 1'000'000'000);
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::int64_t mtime_of(const std::filesystem::path& p) {
  struct ::stat st {};
  ::lstat(p.c_str(), &st);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace drive::disk::testing
