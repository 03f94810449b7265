#include "drive/testing/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <system_error>

namespace drive::testing {

namespace fs = std::filesystem;

void make_fifo(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
}

bool returns_despite_fifo(const fs::path& fifo, const std::function<void()>& call, std::chrono::seconds limit) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(limit) == std::future_status::ready) return true;
  // A reader blocked in open wakes when a writer opens; once the writer
  // closes, its read ends. Repeated for a call that opens it again.
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return false;
}

}  // namespace drive::testing
