#include "remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace drive::wipe {
namespace {

// Removes the entry `name` of the directory open as `parent`.
int remove_entry(int parent, const char* name);

// Empties the directory open as `fd` (the descriptor is consumed).
int empty_directory(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  // Names first, removal after: the listing is not disturbed while it runs.
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    errno = 0;
  }
  int first = errno;
  for (const std::string& name : names) {
    const int code = remove_entry(::dirfd(dir), name.c_str());
    if (first == 0 && code != 0 && code != ENOENT) first = code;
  }
  ::closedir(dir);
  return first;
}

int remove_entry(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0) return 0;
  const int unlink_error = errno;
  if (unlink_error != EISDIR && unlink_error != EPERM) return unlink_error;
  // A directory (or something that refuses to be unlinked): enter it only if
  // it is a real directory.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? unlink_error : errno;
  const int emptied = empty_directory(fd);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return emptied != 0 ? emptied : errno;
  return emptied;
}

}  // namespace

int remove_tree(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int emptied = empty_directory(fd);
  if (::rmdir(dir.c_str()) != 0) return emptied != 0 ? emptied : errno;
  return emptied;
}

}  // namespace drive::wipe
