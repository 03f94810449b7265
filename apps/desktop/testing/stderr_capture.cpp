/*
 * Sends descriptor 2 to an unlinked temporary file until `finish` puts the old target back and
 * returns what was written. Later calls, such as the destructor's, find `saved_` at -1 and return
 * an empty string.
 */
#include "desktop/testing/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace drive::desktop::testing {

StderrCapture::StderrCapture() {
  // Text buffered earlier must still reach the old target.
  std::fflush(stderr);
  char name[] = "/tmp/stderr-XXXXXX";
  file_ = ::mkstemp(name);
  if (file_ < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  saved_ = ::dup(2);
  ::dup2(file_, 2);
}

std::string StderrCapture::finish() {
  if (saved_ < 0) return {};
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
  std::string out;
  ::lseek(file_, 0, SEEK_SET);
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(file_);
  file_ = -1;
  return out;
}

StderrCapture::~StderrCapture() { finish(); }

}  // namespace drive::desktop::testing
