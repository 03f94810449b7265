// OpenFolders: the folders of one drive folder that a batch of downloads
// makes its files in, each opened once by DiskFs's no-follow walk and held
// until `clear`, so that a file made there costs one openat instead of a
// walk from the drive folder. A held folder serves only while it still is
// the folder at its path (same device and inode, the last name not
// followed); one renamed, moved or replaced meanwhile is opened afresh.
// At most kMost are held; the oldest goes first.
//
// Any thread may call; a mutex guards the table. Failures: `open` as the
// no-follow walk (Error::InvalidValue "unsafe local path {}", Error::Io).
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive {

class DiskFs;

class OpenFolders {
 public:
  static constexpr std::size_t kMost = 32;

  OpenFolders() = default;
  ~OpenFolders();
  OpenFolders(const OpenFolders&) = delete;
  OpenFolders& operator=(const OpenFolders&) = delete;

  // A descriptor of the folder `rel` of `disk` that the caller owns and
  // closes: a duplicate of the held one.
  Result<int> open(const DiskFs& disk, std::string_view rel);
  // Closes every held folder.
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, int, std::less<>> held_;  // path to its open folder, under mu_
  std::deque<std::string> order_;                 // held paths, oldest first, under mu_
};

}  // namespace drive
