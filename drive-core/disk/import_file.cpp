// DiskFs::import_file: a file from outside the drive folder brought in by a
// hard link, or by a copy where the link cannot be made (another file
// system, or one without hard links).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "drive/core/regular_file.h"
#include "drive/disk/disk_fs.h"
#include "drive/disk/names.h"
#include "safe_path.h"
#include "unique_fd.h"

namespace drive {

using disk::os_error;
using disk::UniqueFd;

namespace {

constexpr std::size_t kCopyBuffer = 131'072;

// 0 or the errno of the first failure.
int write_all(int fd, const std::byte* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int copy_bytes(int in, int out) {
  std::vector<std::byte> buf(kCopyBuffer);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int rc = write_all(out, buf.data(), static_cast<std::size_t>(n)); rc != 0) return rc;
  }
}

// A new file `name` in `dirfd` with the content of `source`, flushed.
Status copy_in(const std::filesystem::path& source, int dirfd, const char* name) {
  // Non-blocking so a pipe put in the source's place cannot hold the open.
  UniqueFd in(::open(source.c_str(), kReadNoBlock));
  if (!in.valid()) return os_error(errno);
  auto admitted = admit_regular(in.get());
  if (!admitted) return Error::invalid_value(admitted.error().text() + " " + disk::quoted(source.string()));
  const struct ::stat& st = *admitted;
  UniqueFd out(::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (!out.valid()) return os_error(errno);
  int failure = copy_bytes(in.get(), out.get());
  if (failure == 0 && ::fsync(out.get()) != 0) failure = errno;
  if (::close(out.release()) != 0 && failure == 0) failure = errno;
  if (failure == 0) return ok();
  ::unlinkat(dirfd, name, 0);
  return os_error(failure);
}

// The linked file's data may not have reached the disk yet either.
int flush_file(int dirfd, const char* name) {
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace

Status DiskFs::import_file(const std::filesystem::path& source, std::string_view rel) const {
  DRIVE_ASSIGN(auto parent, disk::open_parent(*this, rel));
  if (parent.name.empty()) return os_error(EEXIST);  // the drive folder itself
  const int dirfd = parent.fd.get();
  const char* name = parent.name.c_str();
  // The source check of an import follows links, so the link follows them too.
  if (::linkat(AT_FDCWD, source.c_str(), dirfd, name, AT_SYMLINK_FOLLOW) == 0) {
    if (int rc = flush_file(dirfd, name); rc != 0) {
      ::unlinkat(dirfd, name, 0);
      return os_error(rc);
    }
  } else if (errno == EEXIST) {
    return os_error(EEXIST);
  } else {
    DRIVE_TRY(copy_in(source, dirfd, name));
  }
  if (::fsync(dirfd) != 0) {
    const int code = errno;
    ::unlinkat(dirfd, name, 0);
    return os_error(code);
  }
  return ok();
}

}  // namespace drive
