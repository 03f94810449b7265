/*
 * Finds a label for the computer by trying sources in turn and taking the first that is not empty
 * once trimmed. hostname_from reads a file, then falls back to run_capture, which spawns a program
 * with its output on a pipe, and last to a fixed word. A source that fails just leads to the next.
 */
#include "desktop/sync/hostname.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "drive/core/utf8.h"
#include "desktop/folders/naming.h"

extern char** environ;

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

// Runs `program` (looked up on PATH, no shell) with no arguments; its
// standard output when it exits with 0.
std::optional<std::string> run_capture(const std::string& program) {
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the duplicate made on its
  // standard output does not inherit the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string arg0 = program;
  std::vector<char*> argv{arg0.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  // The end of the output shows only when no write end is open, so the parent closed its own
  // above.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(pipe_fds[0]);
  int status = 0;
  // Reaped after reading: a child blocked on a full pipe would never exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string hostname_from(const fs::path& file, const std::string& program) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      std::string name = folders::trim_white(lossy_utf8(s.str()));
      if (!name.empty()) return name;
    }
  }
  if (auto out = run_capture(program)) {
    std::string name = folders::trim_white(lossy_utf8(*out));
    if (!name.empty()) return name;
  }
  return "Desktop";
}

std::string hostname() { return hostname_from("/etc/hostname", "hostname"); }

}  // namespace drive::sync
