/*
 * Opens folders for writes and removals by walking down from the drive folder one part at a time,
 * each part relative to the descriptor opened before it. open_parent stops before the last part
 * and returns its name beside the open parent; open_folder uses that result and opens the last
 * part too. A link on the way becomes the unsafe path error, while other failures keep their
 * errno.
 */
#include "safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "drive/disk/disk_fs.h"
#include "drive/disk/names.h"

namespace drive::disk {

Error unsafe_path(std::string_view rel) { return Error::invalid_value("unsafe local path " + quoted(rel)); }

Error os_error(int code) { return Error::io_from_errno(code); }

Result<ParentDir> open_parent(const DiskFs& fs, std::string_view rel) {
  // abs() applies the name rules; the walk below only adds the link rule.
  DRIVE_TRY(fs.abs(rel));
  std::vector<std::string_view> parts;
  // Empty parts are dropped: "/a//b/" gives "a" and "b", while "" and "/" give none and so mean
  // the drive folder itself.
  for (std::size_t start = 0; start <= rel.size();) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > start) parts.push_back(rel.substr(start, slash - start));
    start = slash + 1;
  }

  ParentDir out;
  out.fd = UniqueFd(::open(fs.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.fd.valid()) return os_error(errno);
  if (parts.empty()) return out;

  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string name(parts[i]);
    UniqueFd next(::openat(out.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      // Saved first, because fstatat may overwrite errno.
      int code = errno;
      struct ::stat st {};
      if (code == ELOOP || (::fstatat(out.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
        return unsafe_path(rel);
      }
      return os_error(code);
    }
    out.fd = std::move(next);
  }
  // The last part is not opened or checked here, so a caller must itself avoid following a link
  // there.
  out.name = std::string(parts.back());
  return out;
}

Result<UniqueFd> open_folder(const DiskFs& fs, std::string_view rel) {
  DRIVE_ASSIGN(ParentDir parent, open_parent(fs, rel));
  if (parent.name.empty()) return std::move(parent.fd);
  UniqueFd own(::openat(parent.fd.get(), parent.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!own.valid()) {
    // With O_DIRECTORY a link there fails as not a folder; it is refused as a link.
    const int code = errno;
    struct ::stat st {};
    if (code == ELOOP ||
        (::fstatat(parent.fd.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
      return unsafe_path(rel);
    }
    return os_error(code);
  }
  return own;
}

}  // namespace drive::disk
