// DiskFs: the engine's only window onto one drive folder. The rest of the
// engine names local items by relative paths ("a/b/c", "" for the drive
// folder); DiskFs checks each path (abs) and performs the few file-system
// operations the engine needs.
//
// Safety: no write or removal passes through a symbolic link below the drive
// folder. create_dir, remove, remove_empty_dir, rename, rename_noreplace,
// open_write, import_file, flush_dir and the same_inode tests walk the path
// from the drive folder one component at a time without following links and
// refuse with "unsafe local path {}" when a component below the folder is a
// link (the drive folder itself may be reached through links); place acts
// through the folder that open_write reached so. A link at the
// final place is acted on itself, never followed; open_write and import_file
// refuse it too.
//
// Threads: immutable after construction, holds no open files and no locks
// (an OpenFolders given to open_write holds folders for its owner);
// the runner thread and block workers may call it at the same time.
// Failures: Error::InvalidValue "unsafe local path {}" for a refused path
// (nothing touched), Error::Io with the system's error otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drive/chunker/chunked_file.h"
#include "drive/core/folder_identity.h"
#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/result.h"
#include "drive/disk/file_stat.h"
#include "drive/disk/local_scan.h"
#include "drive/disk/open_folders.h"

namespace drive {

// One item of list_dir.
struct DirItem {
  std::string path;
  FileStat stat;
  friend bool operator==(const DirItem&, const DirItem&) = default;
};

// A file opened for writing by DiskFs::open_write; closed on destruction.
// write_at may be called from several threads at once (distinct ranges).
// It keeps hold of the folder it was made in, so that `remove` finds it
// there even after that folder was renamed or moved.
class WriteFile {
 public:
  WriteFile() = default;
  ~WriteFile();
  WriteFile(WriteFile&& other) noexcept;
  WriteFile& operator=(WriteFile&& other) noexcept;
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;

  Status write_at(std::uint64_t offset, std::span<const std::byte> data) const;
  // Starts writing the file's data back without waiting for it, so that a
  // later sync waits less; durability still comes only from sync, which
  // also reports what this could not start (a file system without it, or
  // an I/O error).
  void start_writeback() const;
  Status sync() const;
  // Closes now and reports the failure that a late close may carry.
  Status close();
  // Removes the file by its name in the folder it was made in, wherever that
  // folder is now (closed or not); nothing there is success.
  Status remove() const;
  // The file's own name in its folder.
  const std::string& name() const { return name_; }

 private:
  friend class DiskFs;
  WriteFile(int fd, int folder, std::string name) : fd_(fd), folder_(folder), name_(std::move(name)) {}
  int fd_ = -1;
  int folder_ = -1;
  std::string name_;
};

class DiskFs {
 public:
  static constexpr std::uint64_t kMinSize = 262'144;
  static constexpr std::uint64_t kAvgSize = 1'048'576;
  static constexpr std::uint64_t kMaxSize = 4'194'304;

  explicit DiskFs(std::filesystem::path root, std::uint64_t min_size = kMinSize, std::uint64_t avg_size = kAvgSize,
                  std::uint64_t max_size = kMaxSize);

  const std::filesystem::path& root() const { return root_; }
  std::uint64_t min_size() const { return min_size_; }
  std::uint64_t avg_size() const { return avg_size_; }
  std::uint64_t max_size() const { return max_size_; }

  // The absolute path of a relative one. Empty segments are skipped; every
  // other segment must pass disk::valid_name.
  Result<std::filesystem::path> abs(std::string_view rel) const;

  // The item itself (links not followed): absent when nothing is there or it
  // is a device, socket or pipe; FileStat::link() for a symbolic link.
  Result<std::optional<FileStat>> stat(std::string_view rel) const;
  Result<bool> exists(std::string_view rel) const;
  // The drive folder's own identity (links to it followed).
  Result<FolderIdentity> folder_identity() const;

  // One folder's items (ignored names and non-UTF-8 names left out, links
  // with the link value), sorted by path bytes. A missing folder fails.
  Result<std::vector<DirItem>> list_dir(std::string_view rel) const;

  // This one folder, mode 0777 less the umask; parent must exist, an
  // existing item fails.
  Status create_dir(std::string_view rel) const;
  // A file, or a folder with everything in it; nothing there is success.
  Status remove(std::string_view rel, NodeKind kind) const;
  // Replaces an existing file at the target.
  Status rename(std::string_view from, std::string_view to) const;
  // Never replaces: an existing target fails with EEXIST. Where the file
  // system cannot do this in one step it links then unlinks (files only).
  Status rename_noreplace(std::string_view from, std::string_view to) const;
  // Moves the file `temp` (made by open_write) onto `target`, which must lie
  // in the same folder, through the folder descriptor `temp` holds: no walk
  // from the drive folder. Fails with ENOENT when that folder no longer is
  // the one at target's folder path (renamed or moved meanwhile), and as
  // rename or rename_noreplace otherwise.
  Status place(const WriteFile& temp, std::string_view target, bool replace) const;
  // This one folder, only while it is empty: one that still holds something
  // fails with ENOTEMPTY, a file or link there with ENOTDIR; nothing there is
  // success. Never removes anything below it.
  Status remove_empty_dir(std::string_view rel) const;
  // Forces the folder's entries (a rename, link or new file in it) to stable
  // storage.
  Status flush_dir(std::string_view rel) const;
  // Both relative paths name the same item (same device and inode), links
  // not followed; false when either cannot be examined.
  bool same_inode(std::string_view a, std::string_view b) const;
  // The same for an item of the folder and a file outside it, named by a
  // path whose links are followed.
  bool same_inode_outside(std::string_view rel, const std::filesystem::path& outside) const;
  // Brings the regular file `source` from outside the folder (links
  // followed) in at `rel`: a hard link where the file systems allow one,
  // else a copy with the source's permission bits less the umask. Never
  // replaces: any item at `rel`, a link included, fails with EEXIST. On
  // success the new file's data and its folder are flushed, so the caller
  // may delete the source; on failure nothing is left at `rel`.
  Status import_file(const std::filesystem::path& source, std::string_view rel) const;

  // Exactly `size` bytes from `offset`; a shorter file fails with Error::Io
  // "unexpected end of file".
  Result<std::vector<std::byte>> read_block(std::string_view rel, std::uint64_t offset, std::uint32_t size) const;
  // The file's blocks and hashes with this DiskFs's block sizes; a long
  // file is read on helper threads (chunker::chunk_open_file).
  Result<ChunkedFile> chunk(std::string_view rel) const;
  // Creates or truncates the file for writing (mode 0666 less the umask).
  // With `folders`, its folder is taken from there (opened there once by
  // the same walk) instead of walked to for this file alone.
  Result<WriteFile> open_write(std::string_view rel, OpenFolders* folders = nullptr) const;

  // Whether the drive folder's file system holds no two names that differ
  // only in letter case: a file of the engine's own is made in the drive
  // folder, looked up under its name in upper case and removed. Fails when
  // the file cannot be made or removed.
  Result<bool> folds_case() const;

  // ".ulodrive-{op}.tmp" in the target's folder. Builds the path only.
  static std::string temp_for(std::string_view target, const OpId& op);

  // Scans the whole drive folder against `previous` (see scan.cpp). Fails
  // only when the drive folder itself cannot be listed.
  Result<LocalScan> scan(const NodeId& root, const Index& previous) const;
  // The same with the scan's start given in nanoseconds since the epoch.
  Result<LocalScan> scan_at(const NodeId& root, const Index& previous, std::int64_t start_ns) const;

 private:
  std::filesystem::path root_;
  std::uint64_t min_size_;
  std::uint64_t avg_size_;
  std::uint64_t max_size_;
};

}  // namespace drive
