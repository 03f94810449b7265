// Tests only: file-system faults injected into this process's own calls of
// fstatat, readdir, open, openat and pread, as a network or FUSE folder gives them (EIO,
// ESTALE, EACCES) and as a file without read permission does for any user
// but root, without touching the real disk; a count of the folder
// flushes (fsync of a directory) this process made; and, while asked for,
// the log of the steps that make a file durable and put it in place.
//
// The test program that links `drive_fs_faults` gets these functions in
// place of the C library's; unarmed they pass every call straight on. Arm a
// fault from the test's thread while nothing else lists the disk; `clear`
// (or the guard's destructor) disarms it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drive::testing {

class FsFaults {
 public:
  // fstatat of an item named `name` (its last component) fails with `error`.
  static void fail_stat(std::string name, int error);
  // readdir fails with `error` in place of the entry that would follow the
  // one named `name`.
  static void fail_listing_after(std::string name, int error);
  // open or openat of an item named `name` (its last component) fails with
  // `error`.
  static void fail_open(std::string name, int error);
  // pread of any file reaching position `offset` or past it fails with
  // `error`, or with `error` 0 gives only the bytes before it, as a file
  // cut short there would.
  static void fail_pread_from(std::uint64_t offset, int error);
  static void clear();
  // fsync calls on folders so far, by any thread; always counted.
  static std::uint64_t folder_flushes();
  // From now on, logs each sync_file_range ("writeback <name>"), fsync
  // ("fsync <name>") and renameat or renameat2 ("rename <from> <to>") by
  // any thread, names by their last component; `clear` ends the log.
  static void log_steps();
  static std::vector<std::string> steps();
};

struct FsFaultsGuard {
  FsFaultsGuard() = default;
  FsFaultsGuard(const FsFaultsGuard&) = delete;
  FsFaultsGuard& operator=(const FsFaultsGuard&) = delete;
  ~FsFaultsGuard() { FsFaults::clear(); }
};

}  // namespace drive::testing
