// The interposed fstatat, readdir, open, openat, pread, fsync,
// sync_file_range, renameat and renameat2 of FsFaults. Defined in the test
// program itself, they take precedence over the C library's; the real ones
// are found with dlsym(RTLD_NEXT).
#include "drive/testing/fs_faults.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace drive::testing {
namespace {

// The mutex guards the other fields. An error of 0 means "off" for stat, listing and open; pread
// needs its own flag because there 0 is a valid setting, a simulated end of file.
struct Armed {
  std::mutex mutex;
  std::string stat_name;
  int stat_error = 0;
  std::string listing_name;
  int listing_error = 0;
  std::string open_name;
  int open_error = 0;
  DIR* failing = nullptr;  // the listing whose next entry fails
  bool pread_armed = false;
  std::uint64_t pread_from = 0;
  int pread_error = 0;
  bool logging = false;
  std::vector<std::string> steps;
};

// Lets the wrappers skip the mutex while nothing is set. Relaxed order is enough because the
// settings themselves are read under the mutex.
std::atomic<bool> armed{false};
// Counts whether or not anything is armed, and clear() leaves it alone, so compare two readings
// instead of expecting zero.
std::atomic<std::uint64_t> folder_flushes{0};

Armed& state() {
  static Armed a;
  return a;
}

// "/a/b" gives "b", a path without a slash is returned whole, and "/a/" gives an empty string.
const char* last_component(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

template <class F>
F real(const char* name) {
  // RTLD_NEXT searches past the object holding this code; a plain call by name would come back to
  // the wrapper and recurse.
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The error armed for a call on `path` (by its last component) through the
// given name and error members, or 0.
int armed_error(const char* path, std::string Armed::*name, int Armed::*error) {
  if (!armed.load(std::memory_order_relaxed)) return 0;
  std::lock_guard lock(state().mutex);
  const Armed& a = state();
  // The folder plays no part in the match: a fault on "db" hits both "/x/db" and "/y/db", and
  // repeats until it is replaced or cleared.
  return a.*error != 0 && a.*name == last_component(path) ? a.*error : 0;
}

// The last component of the path an open file descriptor names.
std::string fd_name(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0) return "?";
  target[n] = '\0';
  return last_component(target);
}

void log_step(const std::string& step) {
  if (!armed.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(state().mutex);
  // Armed faults also set the flag tested above, so logging has to be checked separately.
  if (state().logging) state().steps.push_back(step);
}

// Whether an open of `path` is to fail, with errno then set.
bool open_refused(const char* path) {
  const int error = armed_error(path, &Armed::open_name, &Armed::open_error);
  if (error != 0) errno = error;
  return error != 0;
}

// open's third argument is there only when the flags create a file.
mode_t mode_argument(int flags, va_list args) {
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; testing for a non-zero
  // result would read an argument that a plain directory open never passed.
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? va_arg(args, mode_t) : 0;
}

}  // namespace

void FsFaults::fail_stat(std::string name, int error) {
  std::lock_guard lock(state().mutex);
  state().stat_name = std::move(name);
  state().stat_error = error;
  armed = true;
}

// The name is that of an entry, not of the folder being listed.
void FsFaults::fail_listing_after(std::string name, int error) {
  std::lock_guard lock(state().mutex);
  state().listing_name = std::move(name);
  state().listing_error = error;
  armed = true;
}

void FsFaults::fail_open(std::string name, int error) {
  std::lock_guard lock(state().mutex);
  state().open_name = std::move(name);
  state().open_error = error;
  armed = true;
}

// With error 0, reads see the file end at the offset; otherwise a read reaching past it fails with
// that error.
void FsFaults::fail_pread_from(std::uint64_t offset, int error) {
  std::lock_guard lock(state().mutex);
  state().pread_armed = true;
  state().pread_from = offset;
  state().pread_error = error;
  armed = true;
}

// Drops the recorded steps too, so fetch steps() first. The pread offset and error may stay, since
// they are ignored while pread_armed is false.
void FsFaults::clear() {
  std::lock_guard lock(state().mutex);
  state().pread_armed = false;
  state().stat_name.clear();
  state().stat_error = 0;
  state().listing_name.clear();
  state().listing_error = 0;
  state().open_name.clear();
  state().open_error = 0;
  state().failing = nullptr;
  state().logging = false;
  state().steps.clear();
  armed = false;
}

void FsFaults::log_steps() {
  std::lock_guard lock(state().mutex);
  state().logging = true;
  armed = true;
}

std::vector<std::string> FsFaults::steps() {
  std::lock_guard lock(state().mutex);
  return state().steps;
}

// The qualified name is needed: inside this member, the bare name finds the function itself.
std::uint64_t FsFaults::folder_flushes() { return drive::testing::folder_flushes.load(); }

}  // namespace drive::testing

using drive::testing::armed;
using drive::testing::state;

extern "C" int fstatat(int fd, const char* path, struct stat* st, int flags) noexcept {
  using Fn = int (*)(int, const char*, struct stat*, int);
  static const Fn next = drive::testing::real<Fn>("fstatat");
  using drive::testing::Armed;
  if (const int error = drive::testing::armed_error(path, &Armed::stat_name, &Armed::stat_error); error != 0) {
    errno = error;
    return -1;
  }
  return next(fd, path, st, flags);
}

extern "C" struct dirent* readdir(DIR* dir) {
  using Fn = struct dirent* (*)(DIR*);
  static const Fn next = drive::testing::real<Fn>("readdir");
  if (!armed.load(std::memory_order_relaxed)) return next(dir);
  // Held across the real call, so matching an entry and marking its listing are one step for other
  // threads.
  std::lock_guard lock(state().mutex);
  if (state().failing == dir && state().listing_error != 0) {
    // Reset first, so the fault fires once per match and a further call resumes the real listing.
    state().failing = nullptr;
    errno = state().listing_error;
    return nullptr;
  }
  struct dirent* e = next(dir);
  // With "b" armed and entries a, b, c, the calls return a, b, then null with errno set, and c
  // only if the caller reads on.
  if (e != nullptr && state().listing_error != 0 && state().listing_name == e->d_name) state().failing = dir;
  return e;
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static const Fn next = drive::testing::real<Fn>("pread");
  if (armed.load(std::memory_order_relaxed) && count > 0) {
    std::lock_guard lock(state().mutex);
    const auto from = state().pread_from;
    // Only reads reaching past the limit are touched: with 100, 50 bytes at 50 end exactly there
    // and pass unchanged.
    if (state().pread_armed && static_cast<std::uint64_t>(offset) + count > from) {
      if (state().pread_error != 0) {
        errno = state().pread_error;
        return -1;
      }
      if (static_cast<std::uint64_t>(offset) >= from) return 0;
      // With the limit at 100, 50 bytes at 80 shrink to 20, while a read at 120 has already
      // returned 0.
      count = static_cast<size_t>(from - static_cast<std::uint64_t>(offset));
    }
  }
  return next(fd, buf, count, offset);
}

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static const Fn next = drive::testing::real<Fn>("fsync");
  struct stat st {};
  // Counted before the real call, so a folder flush that then fails is included.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ++drive::testing::folder_flushes;
  // Checking here as well as in log_step avoids the readlink in fd_name when nothing is armed.
  if (armed.load(std::memory_order_relaxed)) drive::testing::log_step("fsync " + drive::testing::fd_name(fd));
  return next(fd);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  using Fn = int (*)(int, off64_t, off64_t, unsigned int);
  static const Fn next = drive::testing::real<Fn>("sync_file_range");
  if (armed.load(std::memory_order_relaxed)) drive::testing::log_step("writeback " + drive::testing::fd_name(fd));
  return next(fd, offset, count, flags);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  using Fn = int (*)(int, const char*, int, const char*);
  static const Fn next = drive::testing::real<Fn>("renameat");
  using drive::testing::last_component;
  // Logged before the call, so a step records an attempt, not a success.
  drive::testing::log_step(std::string("rename ") + last_component(from) + " " + last_component(to));
  return next(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
  using Fn = int (*)(int, const char*, int, const char*, unsigned int);
  static const Fn next = drive::testing::real<Fn>("renameat2");
  using drive::testing::last_component;
  // Same wording as renameat, so the log shows neither which call was used nor its flags.
  drive::testing::log_step(std::string("rename ") + last_component(from) + " " + last_component(to));
  return next(from_dir, from, to_dir, to, flags);
}

extern "C" int open(const char* path, int flags, ...) {
  using Fn = int (*)(const char*, int, ...);
  static const Fn next = drive::testing::real<Fn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = drive::testing::mode_argument(flags, args);
  va_end(args);
  // Refused before the real call, so O_CREAT or O_TRUNC leaves no trace on disk.
  if (drive::testing::open_refused(path)) return -1;
  return next(path, flags, mode);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  using Fn = int (*)(int, const char*, int, ...);
  static const Fn next = drive::testing::real<Fn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = drive::testing::mode_argument(flags, args);
  va_end(args);
  // Shares open's fault setting, and dirfd is not considered in the match.
  if (drive::testing::open_refused(path)) return -1;
  return next(dirfd, path, flags, mode);
}
