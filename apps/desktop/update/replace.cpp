/*
 * Replaces a file by writing a temporary neighbour and renaming it over the target. The order is
 * begin, any number of writes, then commit; an object destroyed before the rename deletes its
 * temporary file. Until that rename the target keeps its old content.
 */
#include "update/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace drive::update {

namespace {

Error failed(const std::string& what, int code) { return Error::io(code, what + ": " + std::strerror(code)); }

}  // namespace

Result<Replacement> Replacement::begin(const std::filesystem::path& target) {
  if (target.empty() || target.filename().empty()) return Error::io(EINVAL, "no AppImage to replace");
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // The same folder means the same file system, which rename needs. "app/X.AppImage" gives
  // "app/.X.AppImage.tmp-" and six random characters.
  std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failed("cannot write beside " + target.string(), errno);
  struct stat st {};
  // The mask drops the file type bits and keeps the permissions. A mode must be set because
  // mkostemp creates files as 0600.
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  // Built before fchmod, so a failure there also removes the temporary file.
  Replacement r(target, std::filesystem::path(name.data()), fd);
  if (::fchmod(fd, mode) != 0) return failed("cannot set the mode of the new AppImage", errno);
  return r;
}

Replacement::Replacement(std::filesystem::path target, std::filesystem::path temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
  other.fd_ = -1;
  // A moved-from path need not be empty, and a leftover name would make abandon delete the new
  // owner's file.
  other.temp_.clear();
}

Replacement::~Replacement() { abandon(); }

void Replacement::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status Replacement::write(std::string_view bytes) {
  // write may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("cannot write the new AppImage", errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

Status Replacement::commit() {
  // Flushed before the rename, so that a crash can't leave the target's name on incomplete data.
  if (::fsync(fd_) != 0) return failed("cannot flush the new AppImage", errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return failed("cannot close the new AppImage", errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed("cannot replace " + target_.string(), errno);
  // The temporary name is gone now; clearing it keeps abandon from unlinking that path.
  temp_.clear();
  std::filesystem::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  // The rename is done; a folder that cannot be flushed leaves it in place.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ok();
}

}  // namespace drive::update
