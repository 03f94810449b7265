// Opening a file whose kind is not trusted (a dropped file, a settings file,
// a file handed to the chunker): a FIFO put in its place would hold the open
// until some writer comes, and a FIFO or a device such as /dev/zero would
// hold the reads for ever. The rule, once: open with kReadNoBlock (plus the
// caller's own flags), then `admit_regular` before any read.
//
// Plain functions, any thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "drive/core/result.h"

namespace drive {

// Reading, close-on-exec, and never blocking in the open.
inline constexpr int kReadNoBlock = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// For a descriptor opened with kReadNoBlock: its metadata when it is a
// regular file, with O_NONBLOCK cleared for the reads that follow;
// Error::Io "not a regular file" (EISDIR for a directory, EINVAL otherwise)
// for anything else, or the error of fstat or fcntl.
Result<struct ::stat> admit_regular(int fd);

}  // namespace drive
