// The program as users start it: a small front linked against GIO only.
// A second launch hands its arguments to the running instance from here,
// without loading the window libraries (the dynamic loader's work for them
// is most of a launch); otherwise the front replaces itself with the full
// program beside it, which takes the single-instance name itself, so a
// race between two first launches still ends in one instance.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/program_path.h"
#include "shell/single_instance.h"

namespace {

constexpr const char* kAppId = "com.brackenvolts.drive";
constexpr const char* kFullProgram = "ulo-drive-app";

std::string working_dir() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  using drive::shell::SingleInstance;
  const std::vector<std::string> arguments(argv, argv + argc);
  if (SingleInstance::forward_if_running(kAppId, arguments, working_dir()) == SingleInstance::Outcome::Forwarded) {
    std::fflush(nullptr);
    ::_exit(0);
  }
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "fatal error: failed to build Ulo Drive: the program's own path cannot be read\n");
    return 101;
  }
  ::setenv(drive::desktop::kFrontVariable, self.c_str(), 1);
  const std::string full = (self.parent_path() / kFullProgram).string();
  ::execv(full.c_str(), argv);
  std::fprintf(stderr, "fatal error: failed to build Ulo Drive: cannot start %s\n", full.c_str());
  return 101;
}
