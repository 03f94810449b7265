/*
 * Opens a folder or other target with the desktop's own program by starting xdg-open directly,
 * without a shell. Success means that it was started, not that anything opened.
 */
#include "desktop/opener/open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "drive/core/thread.h"

extern char** environ;

namespace drive::opener {

namespace fs = std::filesystem;

Status open_path(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Error::io(ec.value(), "cannot create " + path.string() + ": " + ec.message());
  return open_with_desktop(path.native());
}

Status open_with_desktop(const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string arg0 = "xdg-open";
  std::string arg1 = target;
  // The target is passed as one argument, so spaces, quotes and `$` in it need no escaping.
  std::vector<char*> argv{arg0.data(), arg1.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp() returns the error number itself, so `rc` is used and not errno.
  if (rc != 0) return Error::io(rc, std::string("cannot start xdg-open: ") + std::strerror(rc));
  // Reaped in the background so that no zombie stays behind.
  auto reaper = start_thread("xdg-open-wait", [pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  // Detached, so the caller does not wait for xdg-open to finish.
  if (reaper.ok()) reaper->detach();
  return ok();
}

}  // namespace drive::opener
