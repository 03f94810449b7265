#include "desktop/testing/private_bus.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "desktop/testing/scratch.h"

namespace drive::desktop::testing {

void ensure_private_bus(int argc, char** argv) {
  if (!test_root().empty()) return;
  std::vector<char*> args;
  static char launcher[] = DESKTOP_TEST_LAUNCHER;
  // The launcher starts other programs in between: pass our own path, not a
  // name that means "the current program".
  static char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::perror("cannot find the program's own path");
    ::_exit(127);
  }
  args.push_back(launcher);
  args.push_back(self);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(launcher, args.data());
  std::perror("cannot start the desktop test launcher");
  ::_exit(127);
}

}  // namespace drive::desktop::testing
