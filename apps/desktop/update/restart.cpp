/*
 * Reads the process's own argument list and builds a callback that starts the given AppImage with
 * those arguments, then ends the current process.
 */
#include "desktop/update/restart.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace drive::update {

std::vector<std::string> original_arguments() {
  std::string all;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    // Each argument ends in a NUL, so an empty argument between two NULs is kept, while the final
    // NUL adds nothing.
    out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The old program path goes; process_restart puts the new one in its place.
  if (!out.empty()) out.erase(out.begin());
  return out;
}

Restart process_restart(std::function<void()> release_name) {
  return [release = std::move(release_name)](const std::filesystem::path& appimage) -> Status {
    std::vector<std::string> args = original_arguments();
    args.insert(args.begin(), appimage.string());
    std::vector<char*> argv;
    // These pointers reach into args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (release) release();
    // _exit skips the usual flushing of stdio buffers, so pending output is written here.
    std::fflush(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, appimage.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return Error::io(rc, std::string("cannot start the new version: ") + std::strerror(rc));
    ::_exit(0);
  };
}

}  // namespace drive::update
