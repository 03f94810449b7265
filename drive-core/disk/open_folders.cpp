#include "drive/disk/open_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "drive/disk/disk_fs.h"
#include "safe_path.h"

namespace drive {

namespace {

// The held descriptor still names the folder at `rel`: a folder renamed
// away, or replaced by a link or another folder, is not it.
bool still_there(const DiskFs& disk, std::string_view rel, int fd) {
  auto path = disk.abs(rel);
  if (!path) return false;
  struct ::stat held {}, now {};
  if (::fstat(fd, &held) != 0) return false;
  if (::fstatat(AT_FDCWD, path->c_str(), &now, rel.empty() ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  return held.st_dev == now.st_dev && held.st_ino == now.st_ino && S_ISDIR(now.st_mode);
}

Result<int> duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return disk::os_error(errno);
  return copy;
}

}  // namespace

OpenFolders::~OpenFolders() { clear(); }

Result<int> OpenFolders::open(const DiskFs& disk, std::string_view rel) {
  {
    std::lock_guard lock(mu_);
    if (auto it = held_.find(rel); it != held_.end()) {
      if (still_there(disk, rel, it->second)) return duplicate(it->second);
      ::close(it->second);
      held_.erase(it);
      std::erase(order_, std::string(rel));
    }
  }
  DRIVE_ASSIGN(disk::UniqueFd own, disk::open_folder(disk, rel));
  DRIVE_ASSIGN(int copy, duplicate(own.get()));
  std::lock_guard lock(mu_);
  // Another thread may have opened it meanwhile; its descriptor is as good.
  if (held_.contains(rel)) return copy;
  while (held_.size() >= kMost && !order_.empty()) {
    auto oldest = held_.find(order_.front());
    if (oldest != held_.end()) {
      ::close(oldest->second);
      held_.erase(oldest);
    }
    order_.pop_front();
  }
  held_.emplace(std::string(rel), own.release());
  order_.emplace_back(rel);
  return copy;
}

void OpenFolders::clear() {
  std::lock_guard lock(mu_);
  for (const auto& [path, fd] : held_) ::close(fd);
  held_.clear();
  order_.clear();
}

std::size_t OpenFolders::size() const {
  std::lock_guard lock(mu_);
  return held_.size();
}

}  // namespace drive
