// Support of the tests and benchmarks that run the whole program: child
// processes, a private Xvfb server, and the program's window "Ulo Drive"
// looked up on it. Tests and benchmarks only; one thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace drive::app::testing {

using Clock = std::chrono::steady_clock;
inline constexpr auto kPatience = std::chrono::seconds(120);

// Starts `argv` (looked up on PATH) with standard output on /dev/null,
// unless it is `keep_fd`; `err`: a file that receives its standard error.
// The child's process id, -1 when it could not start.
inline pid_t spawn(const std::vector<std::string>& argv, int keep_fd = -1, const std::string& err = "") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keep_fd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child's end; its exit status, -1 when it died by a signal
// or did not end in time (then it is killed).
inline int wait_exit(pid_t pid) {
  const auto until = Clock::now() + kPatience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `done` until it holds; false after kPatience.
template <class F>
bool eventually(F done, std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto until = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Runs this program again under the desktop test launcher `launcher`
// unless it already runs there (true); false when that fails.
inline bool under_test_launcher(const char* launcher) {
  if (std::getenv("DESKTOP_TEST_ROOT") != nullptr) return true;
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  char* again[] = {const_cast<char*>(launcher), self.data(), nullptr};
  ::execv(launcher, again);
  std::perror(launcher);
  return false;
}

// A private X server; DISPLAY names it while it runs.
class XServer {
 public:
  // False when Xvfb did not start.
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    pid_ = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    return true;
  }
  ~XServer() { stop(); }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The first window named `name` below `w`; 0 when there is none.
inline Window find_window(Display* x, Window w, const std::string& name = "Ulo Drive") {
  char* found_name = nullptr;
  if (XFetchName(x, w, &found_name) != 0 && found_name != nullptr) {
    const bool match = name == found_name;
    XFree(found_name);
    if (match) return w;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window hit = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && hit == 0; ++i) hit = find_window(x, children[i], name);
    if (children != nullptr) XFree(children);
  }
  return hit;
}

}  // namespace drive::app::testing
