// Test support: a private Xvfb server for the tests that need a display.
// Starts it on a free display, sets DISPLAY (and NO_AT_BRIDGE) for this
// process and its children, and ends it on `stop` or destruction. Tests only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace drive::app::testing {

// Starts `argv` (looked up on PATH) with standard output on /dev/null;
// `err`: a file that receives its standard error, else it is ours. The
// child's process id, -1 when it could not start.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& err = "") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

class XServer {
 public:
  // False when Xvfb did not come up. Each test process asks for display
  // numbers of its own (from its process id): Xvfb's own search from :0,
  // run by many tests at once, can hand two servers the same display.
  bool start() {
    const int first = 100 + static_cast<int>(::getpid() % 800);
    for (int display = first; display < first + 64; ++display) {
      int fds[2];
      if (::pipe(fds) != 0) return false;
      // No reset when the last client leaves: a connection made while the
      // server resets is refused, and tests that poll the display open and
      // close connections all the time.
      pid_ = spawn({"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    "1280x900x24", "-nolisten", "tcp", "-noreset"},
                   "/dev/null");
      ::close(fds[1]);
      std::string number;
      char c = 0;
      while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
      ::close(fds[0]);
      if (!number.empty()) {
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        return true;
      }
      // That display is taken: Xvfb has ended; try the next.
      if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~XServer() { stop(); }

 private:
  pid_t pid_ = -1;
};

}  // namespace drive::app::testing
