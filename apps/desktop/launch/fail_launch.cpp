/*
 * Reports a fatal error and ends the process without running destructors or exit handlers.
 */
#include "desktop/launch/fail_launch.h"

#include <unistd.h>

#include <cstdio>

namespace drive::launch {

void fail_launch(const std::string& text) {
  std::fprintf(stderr, "fatal error: %s\n", text.c_str());
  // _exit does not flush stdio buffers.
  std::fflush(nullptr);
  ::_exit(101);
}

}  // namespace drive::launch
