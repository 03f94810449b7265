/*
 * Admits an open descriptor only if it is a regular file, then clears O_NONBLOCK so later reads
 * block, and returns its stat.
 */
#include "drive/core/regular_file.h"

#include <cerrno>

namespace drive {

Result<struct ::stat> admit_regular(int fd) {
  struct ::stat st {};
  if (::fstat(fd, &st) != 0) return Error::io_from_errno(errno);
  if (!S_ISREG(st.st_mode)) return Error::io(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Error::io_from_errno(errno);
  return st;
}

}  // namespace drive
