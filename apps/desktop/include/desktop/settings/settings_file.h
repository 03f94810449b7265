// Settings files of the data directory (session.json, preferences.json,
// sync.json):
// read whole, replaced atomically. This is the area's one way to the file
// system; `SettingsFs` is the seam its calls go through, so a test can fail
// any one step.
//
// Both are the user's alone (drive/core/owner_only.h). `replace(target,
// bytes)`, in order:
//   1. create the target's folder with its parents (0700; the folder itself
//      is set to 0700 when it was there already);
//   2. open the sibling temporary file (the target's extension replaced by
//      ".tmp") with O_WRONLY|O_CREAT|O_TRUNC|O_NOFOLLOW|O_CLOEXEC, mode 0600:
//      a link in its place is refused, never followed;
//   3. fchmod 0600 before any byte is written, so a stale temporary file
//      with looser permissions cannot expose the content;
//   4. write every byte; 5. fsync; 6. close; 7. rename over the target.
// A reader sees the old or the new content, never a torn or empty one. A
// failure at any step returns Error::Io (the OS text, never the content) and
// leaves the target as it was; the temporary file may stay behind and the
// next replace truncates it.
//
// Free functions, callable from any thread; callers serialise writes of one
// target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive::desktop {

// The system calls of the settings files. Each returns what its system
// call returns, with errno set on failure.
class SettingsFs {
 public:
  virtual ~SettingsFs() = default;
  // 0, or -1 with errno; as make_owner_only_dirs.
  virtual int make_dirs(const std::filesystem::path& dir);
  virtual int open(const std::filesystem::path& path, int flags, mode_t mode);
  virtual int fchmod(int fd, mode_t mode);
  virtual ssize_t read(int fd, char* bytes, std::size_t size);
  virtual ssize_t write(int fd, const char* bytes, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int unlink(const std::filesystem::path& path);

  // The real file system.
  static SettingsFs& system();
};

// Flushes the folder's entries (a rename in it) to disk: open, fsync, close.
Status flush_folder(const std::filesystem::path& dir, SettingsFs& fs = SettingsFs::system());

// The sibling temporary file of `target`.
std::filesystem::path temporary_of(const std::filesystem::path& target);

Status replace(const std::filesystem::path& target, std::string_view bytes, SettingsFs& fs = SettingsFs::system());

// The whole content; nothing when the file is missing or cannot be read,
// and for anything but a regular file (a FIFO in its place is refused
// without waiting for a writer).
std::optional<std::string> read_whole(const std::filesystem::path& path, SettingsFs& fs = SettingsFs::system());

// Deletes the file; every failure, a missing file included, is ignored.
void remove_file(const std::filesystem::path& path, SettingsFs& fs = SettingsFs::system());

}  // namespace drive::desktop
