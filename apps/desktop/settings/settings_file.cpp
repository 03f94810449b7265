/*
 * Writes small files so that a reader of the target finds the old contents or the new ones, not a
 * mix. replace fills a temporary file beside the target, syncs it and renames it over the target;
 * flush_folder syncs a folder so that such a rename can outlast a crash. The steps of both go
 * through SettingsFs, whose methods report failure as -1 with errno set, so a test can make one
 * step fail.
 */
#include "desktop/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "drive/core/owner_only.h"
#include "drive/core/regular_file.h"

namespace drive::desktop {

namespace fs = std::filesystem;

// Turns the result into the -1 and errno form of the other calls, so replace handles all its steps
// alike.
int SettingsFs::make_dirs(const fs::path& dir) {
  auto made = make_owner_only_dirs(dir);
  if (made.ok()) return 0;
  errno = made.error().io_code();
  return -1;
}

int SettingsFs::open(const fs::path& path, int flags, mode_t mode) { return ::open(path.c_str(), flags, mode); }
int SettingsFs::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
ssize_t SettingsFs::read(int fd, char* bytes, std::size_t size) { return ::read(fd, bytes, size); }
ssize_t SettingsFs::write(int fd, const char* bytes, std::size_t size) { return ::write(fd, bytes, size); }
int SettingsFs::fsync(int fd) { return ::fsync(fd); }
int SettingsFs::close(int fd) { return ::close(fd); }
int SettingsFs::rename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); }
int SettingsFs::unlink(const fs::path& path) { return ::unlink(path.c_str()); }

SettingsFs& SettingsFs::system() {
  static SettingsFs real;
  return real;
}

// "session.json" gives "session.tmp" in the same folder, which keeps the rename within one file
// system. The extension is lost, so targets in one folder need different stems.
fs::path temporary_of(const fs::path& target) {
  fs::path out = target;
  out.replace_extension("tmp");
  return out;
}

Status replace(const fs::path& target, std::string_view bytes, SettingsFs& fs) {
  const auto failed = [] { return Error::io_from_errno(errno); };
  if (target.has_parent_path() && fs.make_dirs(target.parent_path()) != 0) return failed();
  const fs::path tmp = temporary_of(target);
  const int fd = fs.open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) return failed();
  const auto close_failed = [&] {
    // Saved first, since close may overwrite errno.
    const int code = errno;
    fs.close(fd);
    return Error::io_from_errno(code);
  };
  // open ignores its mode for a file that already exists, so a leftover one is narrowed here
  // before any byte is written.
  if (fs.fchmod(fd, kOwnerOnlyFile) != 0) return close_failed();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = fs.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return close_failed();
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (fs.fsync(fd) != 0) return close_failed();
  if (fs.close(fd) != 0) return failed();
  if (fs.rename(tmp, target) != 0) return failed();
  return ok();
}

Status flush_folder(const fs::path& dir, SettingsFs& fs) {
  // The parent path of a bare file name is empty, and open fails on an empty path.
  const fs::path folder = dir.empty() ? fs::path(".") : dir;
  const int fd = fs.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return Error::io_from_errno(errno);
  if (fs.fsync(fd) != 0) {
    const int code = errno;
    fs.close(fd);
    return Error::io_from_errno(code);
  }
  fs.close(fd);
  return ok();
}

// Gives nothing on any failure, but an empty string for an empty file. The check is made on the
// open descriptor, so it covers the very file that is read.
std::optional<std::string> read_whole(const fs::path& path, SettingsFs& fs) {
  const int fd = fs.open(path, kReadNoBlock, 0);
  if (fd < 0) return std::nullopt;
  if (!admit_regular(fd).ok()) {
    fs.close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = fs.read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fs.close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  fs.close(fd);
  return out;
}

void remove_file(const fs::path& path, SettingsFs& fs) { (void)fs.unlink(path); }

}  // namespace drive::desktop
