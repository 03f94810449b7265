#include "drive/core/owner_only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace drive {

namespace fs = std::filesystem;

namespace {

Error failed(const char* what, const fs::path& path, int code) {
  return Error::io(code, std::string(what) + " " + path.string() + ": " + std::strerror(code));
}

}  // namespace

Status make_owner_only_dirs(const fs::path& dir) {
  // The missing folders, innermost first.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) return failed("cannot look at", p, errno);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kOwnerOnlyDir) != 0 && errno != EEXIST) return failed("cannot create", *it, errno);
  }
  // Also when just made: the umask may have taken bits the owner needs.
  if (::chmod(dir.c_str(), kOwnerOnlyDir) != 0) return failed("cannot set the mode of", dir, errno);
  return ok();
}

Status tighten_owner_only(const fs::path& path) {
  if (::chmod(path.c_str(), kOwnerOnlyFile) != 0 && errno != ENOENT)
    return failed("cannot set the mode of", path, errno);
  return ok();
}

Status make_owner_only_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) {
    if (errno != EEXIST) return failed("cannot create", path, errno);
    return tighten_owner_only(path);
  }
  // Nobody else has this new file open, so its descriptor may set the mode.
  const int rc = ::fchmod(fd, kOwnerOnlyFile);
  const int code = errno;
  ::close(fd);
  if (rc != 0) return failed("cannot set the mode of", path, code);
  return ok();
}

}  // namespace drive
