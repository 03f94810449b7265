// FolderFlushes: the folders whose new entries must reach stable storage
// before the store records them, flushed together. A download puts many
// files in place between two store commits; each of their folders is
// flushed once, just before the commit that records them, instead of once
// a file. The order that makes a crash safe is kept: the file's data is
// flushed before its rename, every folder here is flushed before the
// commit.
//
// A folder is held open from `add` on, so that it is flushed wherever it
// is by then (renamed or moved meanwhile). Any thread may call; a mutex
// guards the set. Failures: `add` as DiskFs::flush_dir's opening of the
// folder; `flush` the first failing fsync (Error::Io), after which every
// folder is still released.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"

namespace drive {

class FolderFlushes {
 public:
  FolderFlushes() = default;
  ~FolderFlushes();
  FolderFlushes(const FolderFlushes&) = delete;
  FolderFlushes& operator=(const FolderFlushes&) = delete;

  // Notes the folder `rel` of `disk` for the next `flush`; with `folders`,
  // one held there serves instead of a walk to it.
  Status add(const DiskFs& disk, std::string_view rel, OpenFolders* folders = nullptr);
  // Flushes every folder noted since the last flush and forgets them.
  Status flush();
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, int> held_;  // path to its open folder, under mu_
};

}  // namespace drive
