// The program as users and its desktop entries start it: a small front
// linked against GIO only. A second launch hands its arguments to the
// running instance from here, without loading the window libraries (the
// dynamic loader's work for them is most of a launch). Otherwise the front
// replaces itself with the full program beside it, with the same arguments
// and process; that program takes the single-instance name itself, so a
// race between two first launches still ends in one instance.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/launch/fail_launch.h"
#include "desktop/launch/hand_over.h"
#include "desktop/launch/program_path.h"

int main(int argc, char** argv) {
  using namespace drive::launch;
  const HandOverMessage message{{argv, argv + argc}, current_working_dir()};
  const Forwarded forwarded = forward(kAppId, message);
  if (forwarded.outcome == Forwarded::Outcome::Taken) {
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (forwarded.outcome == Forwarded::Outcome::Failed) fail_launch(forward_failure(forwarded.failure));
  const auto self = own_path();
  if (self.empty()) fail_launch("failed to build Ulo Drive: the program's own path cannot be read");
  const std::string full = full_program_beside(self).string();
  ::execv(full.c_str(), argv);
  fail_launch("failed to build Ulo Drive: cannot start " + full + ": " + std::strerror(errno));
}
