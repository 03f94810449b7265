#include "drive/disk/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "unique_fd.h"

namespace drive::disk {
namespace {

bool vanished(int code) { return code == 0 || code == ENOENT; }

// Keeps the first failure; vanished items are no failure.
void note(int& first, int code) {
  if (first == 0 && !vanished(code)) first = code;
}

Status status_of(int code) { return vanished(code) ? ok() : Status(Error::io_from_errno(code)); }

int empty_at(int dirfd);

int remove_at(int dirfd, const char* name) {
  if (::unlinkat(dirfd, name, 0) == 0) return 0;
  const int unlink_error = errno;
  if (unlink_error != EISDIR && unlink_error != EPERM) return unlink_error;
  // A folder (or something that refuses to be unlinked): entered only when
  // it is a real folder.
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOTDIR || errno == ELOOP ? unlink_error : errno;
  int first = empty_at(fd.get());
  if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0) note(first, errno);
  return first;
}

int empty_at(int dirfd) {
  DIR* dir = ::fdopendir(::dup(dirfd));
  if (dir == nullptr) return errno;
  // Names first, removal after: the listing is not disturbed while it runs.
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
    errno = 0;
  }
  int first = errno;
  ::closedir(dir);
  for (const std::string& n : names) note(first, remove_at(dirfd, n.c_str()));
  return first;
}

}  // namespace

Status remove_tree_at(int dirfd, const std::string& name) { return status_of(remove_at(dirfd, name.c_str())); }

Status empty_folder(int dirfd) { return status_of(empty_at(dirfd)); }

Status remove_tree(const std::filesystem::path& path) {
  std::filesystem::path item = path;
  while (!item.has_filename() && item.has_relative_path()) item = item.parent_path();  // "a/b/" names "a/b"
  if (!item.has_filename()) return Error::io_from_errno(EBUSY);  // "/" itself
  std::filesystem::path parent = item.parent_path();
  if (parent.empty()) parent = ".";
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return status_of(errno);
  return remove_tree_at(fd.get(), item.filename().string());
}

}  // namespace drive::disk
