/*
 * Collects one open descriptor per folder path so that many changes in a folder cost one fsync at
 * flush. The mutex guards the map and is not held while folders are opened or synced.
 */
#include "drive/disk/folder_flushes.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "safe_path.h"

namespace drive {

FolderFlushes::~FolderFlushes() {
  for (const auto& [path, fd] : held_) ::close(fd);
}

Status FolderFlushes::add(const DiskFs& disk, std::string_view rel, OpenFolders* folders) {
  std::string key(rel);
  {
    std::lock_guard lock(mu_);
    if (held_.contains(key)) return {};
  }
  disk::UniqueFd own;
  if (folders != nullptr) {
    DRIVE_ASSIGN(int held, folders->open(disk, rel));
    own = disk::UniqueFd(held);
  } else {
    DRIVE_ASSIGN(own, disk::open_folder(disk, rel));
  }
  std::lock_guard lock(mu_);
  // If another thread added this path meanwhile, emplace fails and own closes the spare
  // descriptor.
  if (held_.emplace(std::move(key), own.get()).second) (void)own.release();
  return {};
}

Status FolderFlushes::flush() {
  std::map<std::string, int> held;
  {
    std::lock_guard lock(mu_);
    held.swap(held_);
  }
  int failure = 0;
  for (const auto& [path, fd] : held) {
    // After the first failure the rest are only closed, not synced or put back.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    ::close(fd);
  }
  if (failure != 0) return disk::os_error(failure);
  return {};
}

std::size_t FolderFlushes::size() const {
  std::lock_guard lock(mu_);
  return held_.size();
}

}  // namespace drive
