/*
 * Loops over short reads until the buffer is full or a read returns 0, the end of input.
 */
#include "read_full.h"

#include <unistd.h>

#include <cerrno>

namespace drive::chunker {

Result<std::size_t> read_full(int fd, std::uint8_t* buf, std::size_t len, const std::uint64_t* offset) {
  std::size_t got = 0;
  while (got < len) {
    // pread leaves the descriptor's own position alone, so threads can share fd.
    const ssize_t n = offset ? ::pread(fd, buf + got, len - got, static_cast<off_t>(*offset + got))
                             : ::read(fd, buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::io_from_errno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace drive::chunker
