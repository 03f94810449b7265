// Captures what the process writes to standard error (file descriptor 2)
// while the object lives. One at a time, on the test's main thread.
#pragma once

#include <string>

namespace drive::desktop::testing {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores standard error and returns what was written since the start.
  std::string finish();

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace drive::desktop::testing
