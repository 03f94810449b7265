/*
 * Carries out file operations below one root folder, named by slash-separated relative paths. A
 * path is either checked and joined to the root by abs, or walked to an opened parent folder by
 * open_parent, so that the last step acts on a descriptor and a single name. A new file can be
 * built under a temp_for name with open_write, filled and synced through its WriteFile, and moved
 * to its target by place. System failures come back as errors made from errno, while removing
 * something already gone counts as success.
 */
#include "drive/disk/disk_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "drive/chunker/chunker.h"
#include "drive/core/regular_file.h"
#include "drive/disk/file_tree.h"
#include "drive/disk/names.h"
#include "safe_path.h"
#include "unique_fd.h"

namespace drive {

using disk::os_error;
using disk::UniqueFd;

namespace {

// The item at `rel` itself, reached by the no-follow walk.
bool stat_at(const DiskFs& fs, std::string_view rel, struct ::stat& st) {
  auto parent = disk::open_parent(fs, rel);
  if (!parent) return false;
  // An empty name means rel is the drive folder itself, and then the descriptor is already the
  // item.
  if (parent->name.empty()) return ::fstat(parent->fd.get(), &st) == 0;
  return ::fstatat(parent->fd.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Inode numbers are unique only within one device, so both must match.
bool same_item(const struct ::stat& a, const struct ::stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One rename between two opened folders; `replace` false never replaces.
Status rename_between(int from_dir, const char* from, int to_dir, const char* to, bool replace) {
  if (replace) {
    if (::renameat(from_dir, from, to_dir, to) != 0) return os_error(errno);
    return ok();
  }
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return ok();
  // These two codes say the flag or call is unsupported. Others, such as EEXIST for a taken
  // target, are the real answer and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return os_error(errno);
  // File systems without the flag: a hard link fails on an existing target,
  // which gives the same guarantee for files.
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return os_error(errno);
  // Between the link and this unlink the file has both names, so stopping here loses no data.
  if (::unlinkat(from_dir, from, 0) != 0) return os_error(errno);
  return ok();
}

// Opens the file at `rel` for reading without ever blocking in the open: a
// FIFO or device put at a drive path would otherwise hold the runner thread
// (and its stop). Anything but a regular file is refused.
Result<UniqueFd> open_regular(const DiskFs& fs, std::string_view rel) {
  DRIVE_ASSIGN(auto path, fs.abs(rel));
  // With O_NOFOLLOW a link as the last part of the path fails in the open. admit_regular then
  // judges the opened file itself, so a swap at the path can't change the outcome.
  UniqueFd fd(::open(path.c_str(), kReadNoBlock | O_NOFOLLOW));
  if (!fd.valid()) return os_error(errno);
  auto admitted = admit_regular(fd.get());
  if (!admitted) return Error::io(admitted.error().io_code(), admitted.error().text() + " " + disk::quoted(rel));
  return fd;
}

}  // namespace

// ---- WriteFile ----

WriteFile::~WriteFile() {
  // Errors from these closes are dropped; a caller that needs to know calls close() first.
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
}

// The source is left with -1 in both fields, so each descriptor has one owner and is closed once.
WriteFile::WriteFile(WriteFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)) {}

WriteFile& WriteFile::operator=(WriteFile&& other) noexcept {
  // Without this check a self-move would close the descriptors it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

// pwrite may take fewer bytes than asked, so the loop goes on from done. The offset is explicit
// and no file position is shared, which lets blocks arrive in any order.
Status WriteFile::write_at(std::uint64_t offset, std::span<const std::byte> data) const {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

// A length of 0 means up to the end of the file. This starts writing dirty pages without waiting
// and promises nothing about durability, so the result is ignored; sync() is what makes the data
// last.
void WriteFile::start_writeback() const { (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

Status WriteFile::sync() const {
  if (::fsync(fd_) != 0) return os_error(errno);
  return ok();
}

Status WriteFile::close() {
  // Cleared before closing, so a second close() does nothing and the destructor can't close a
  // number that has since been reused. folder_ stays open because place() and remove() still need
  // it.
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return os_error(errno);
  return ok();
}

Status WriteFile::remove() const {
  if (folder_ < 0) return ok();
  // Goes through the held folder, so it still finds the file after that folder has been renamed.
  if (::unlinkat(folder_, name_.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
  return ok();
}

// ---- DiskFs ----

DiskFs::DiskFs(std::filesystem::path root, std::uint64_t min_size, std::uint64_t avg_size, std::uint64_t max_size)
    : root_(std::move(root)), min_size_(min_size), avg_size_(avg_size), max_size_(max_size) {}

// Works on the text alone and doesn't touch the disk. Empty segments are dropped, so "a//b/" gives
// root/a/b, and an empty rel gives the root.
Result<std::filesystem::path> DiskFs::abs(std::string_view rel) const {
  std::filesystem::path out = root_;
  for (std::size_t start = 0; start <= rel.size();) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view seg = rel.substr(start, slash - start);
    start = slash + 1;
    if (seg.empty()) continue;
    // valid_name excludes ".", "..", "/" and NUL, so no segment can climb
    // out of the folder or name another root.
    if (!disk::valid_name(seg)) return disk::unsafe_path(rel);
    out /= seg;
  }
  return out;
}

Result<std::optional<FileStat>> DiskFs::stat(std::string_view rel) const {
  DRIVE_ASSIGN(auto path, abs(rel));
  struct ::stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // ENOENT is an answer, an empty optional; every other failure stays an error, so "could not
    // look" is not taken for "not there".
    if (errno == ENOENT) return std::optional<FileStat>{};
    return os_error(errno);
  }
  if (S_ISLNK(st.st_mode)) return std::optional<FileStat>(FileStat::link());
  return FileStat::from_metadata(st);
}

// A link counts as existing even when its target is gone, since stat doesn't follow it.
Result<bool> DiskFs::exists(std::string_view rel) const {
  DRIVE_ASSIGN(auto found, stat(rel));
  return found.has_value();
}

Result<FolderIdentity> DiskFs::folder_identity() const {
  struct ::stat st {};
  // Flag 0 follows a link, so a drive folder given as a link is identified by the folder it leads
  // to.
  if (::fstatat(AT_FDCWD, root_.c_str(), &st, 0) != 0) return os_error(errno);
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<std::vector<DirItem>> DiskFs::list_dir(std::string_view rel) const {
  DRIVE_ASSIGN(auto path, abs(rel));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  // fdopendir takes over the descriptor and closedir closes it. The duplicate leaves fd with its
  // own owner for the fstatat calls below.
  DIR* dir = ::fdopendir(::dup(fd.get()));
  if (dir == nullptr) return os_error(errno);

  // Rebuilt without empty segments, so "a//b/" gives the prefix "a/b/". For the drive folder it
  // stays empty and items get bare names.
  std::string prefix;
  for (std::size_t start = 0; start <= rel.size();) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > start) {
      prefix.append(rel.substr(start, slash - start));
      prefix.push_back('/');
    }
    start = slash + 1;
  }

  std::vector<DirItem> items;
  int failure = 0;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared before every call because the work in the loop may set it.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    errno = 0;
    if (name == "." || name == ".." || !disk::is_utf8(name) || disk::ignored(name)) continue;
    struct ::stat st {};
    // An item that vanishes between readdir and here fails the whole listing, so a returned list
    // has no silent gaps.
    if (::fstatat(fd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failure = errno;
      break;
    }
    std::optional<FileStat> fstat = S_ISLNK(st.st_mode) ? FileStat::link() : FileStat::from_metadata(st);
    if (fstat) items.push_back(DirItem{prefix + std::string(name), *fstat});
    errno = 0;
  }
  // Taken before closedir, which may overwrite errno.
  if (failure == 0) failure = errno;
  ::closedir(dir);
  if (failure != 0) return os_error(failure);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(items.begin(), items.end(), [](const DirItem& a, const DirItem& b) { return a.path < b.path; });
  return items;
}

Status DiskFs::create_dir(std::string_view rel) const {
  // The parent must already exist: this makes one level, not a chain.
  DRIVE_ASSIGN(auto parent, disk::open_parent(*this, rel));
  if (parent.name.empty()) return os_error(EEXIST);
  if (::mkdirat(parent.fd.get(), parent.name.c_str(), 0777) != 0) return os_error(errno);
  return ok();
}

Status DiskFs::remove(std::string_view rel, NodeKind kind) const {
  auto parent = disk::open_parent(*this, rel);
  // If a folder on the way is missing, the item is gone too.
  if (!parent) return parent.error().is_not_found_io() ? ok() : Status(parent.take_error());
  const int dirfd = parent->fd.get();
  if (parent->name.empty()) {
    // The drive folder itself: empty it through its descriptor, then drop it.
    if (kind == NodeKind::File) return os_error(EISDIR);
    DRIVE_TRY(disk::empty_folder(dirfd));
    if (::rmdir(root_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    return ok();
  }
  const char* name = parent->name.c_str();
  if (kind == NodeKind::File) {
    // Without AT_REMOVEDIR unlinkat refuses a folder, so a wrong kind can't delete a tree.
    if (::unlinkat(dirfd, name, 0) != 0 && errno != ENOENT) return os_error(errno);
    return ok();
  }
  struct ::stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? ok() : Status(os_error(errno));
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return os_error(ENOTDIR);
  return disk::remove_tree_at(dirfd, parent->name);
}

namespace {

Status rename_paths(const DiskFs& fs, std::string_view from, std::string_view to, bool replace) {
  DRIVE_ASSIGN(auto src, disk::open_parent(fs, from));
  // Both parents are open before anything changes, so a bad target path leaves the source alone.
  // The drive folder can be neither side.
  DRIVE_ASSIGN(auto dst, disk::open_parent(fs, to));
  if (src.name.empty() || dst.name.empty()) return os_error(EBUSY);
  return rename_between(src.fd.get(), src.name.c_str(), dst.fd.get(), dst.name.c_str(), replace);
}

}  // namespace

Status DiskFs::rename(std::string_view from, std::string_view to) const { return rename_paths(*this, from, to, true); }

Status DiskFs::rename_noreplace(std::string_view from, std::string_view to) const {
  return rename_paths(*this, from, to, false);
}

// Both names are resolved in the folder temp holds open, and target's folder part serves just for
// the check. A folder swapped after that check therefore can't divert the file: it stays in the
// folder it was made in.
Status DiskFs::place(const WriteFile& temp, std::string_view target, bool replace) const {
  const std::size_t slash = target.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash);
  const std::string name(slash == std::string_view::npos ? target : target.substr(slash + 1));
  DRIVE_ASSIGN(auto folder_path, abs(folder));
  // abs saw the folder part alone, so the last name is checked here.
  if (name.empty() || !disk::valid_name(name)) return disk::unsafe_path(target);
  // The folder the file was made in must still be the one at that path; a
  // link there is not it (the drive folder itself may be one).
  struct ::stat held {}, now {};
  if (::fstat(temp.folder_, &held) != 0) return os_error(errno);
  if (::fstatat(AT_FDCWD, folder_path.c_str(), &now, folder.empty() ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return os_error(errno);
  }
  // A different folder at the path is reported like a missing one.
  if (!same_item(held, now)) return os_error(ENOENT);
  return rename_between(temp.folder_, temp.name_.c_str(), temp.folder_, name.c_str(), replace);
}

Status DiskFs::remove_empty_dir(std::string_view rel) const {
  auto parent = disk::open_parent(*this, rel);
  if (!parent) return parent.error().is_not_found_io() ? ok() : Status(parent.take_error());
  // The system refuses a folder with anything in it, so there is no separate emptiness check that
  // could go stale before the removal.
  const int rc = parent->name.empty() ? ::rmdir(root_.c_str())
                                      : ::unlinkat(parent->fd.get(), parent->name.c_str(), AT_REMOVEDIR);
  if (rc != 0 && errno != ENOENT) return os_error(errno);
  return ok();
}

// Syncing a folder makes the names in it durable, such as those left by a rename. File contents
// need WriteFile::sync().
Status DiskFs::flush_dir(std::string_view rel) const {
  DRIVE_ASSIGN(UniqueFd folder, disk::open_folder(*this, rel));
  if (::fsync(folder.get()) != 0) return os_error(errno);
  return ok();
}

// False also covers a path that is refused or can't be read, so it doesn't prove two distinct
// items.
bool DiskFs::same_inode(std::string_view a, std::string_view b) const {
  struct ::stat sa {}, sb {};
  return stat_at(*this, a, sa) && stat_at(*this, b, sb) && same_item(sa, sb);
}

bool DiskFs::same_inode_outside(std::string_view rel, const std::filesystem::path& outside) const {
  struct ::stat sa {}, sb {};
  return stat_at(*this, rel, sa) && ::stat(outside.c_str(), &sb) == 0 && same_item(sa, sb);
}

// Returns exactly size bytes or an error. With a 10-byte file, offset 9 and size 2, the first
// pread gives one byte and the second gives 0, which is the error below. Size 0 skips the loop and
// succeeds at any offset.
Result<std::vector<std::byte>> DiskFs::read_block(std::string_view rel, std::uint64_t offset, std::uint32_t size) const {
  DRIVE_ASSIGN(UniqueFd fd, open_regular(*this, rel));
  std::vector<std::byte> buf(size);
  std::size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pread(fd.get(), buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return Error::io(0, "unexpected end of file");
    done += static_cast<std::size_t>(n);
  }
  return buf;
}

Result<ChunkedFile> DiskFs::chunk(std::string_view rel) const {
  DRIVE_ASSIGN(UniqueFd fd, open_regular(*this, rel));
  return chunker::chunk_open_file(fd.get(), static_cast<std::size_t>(min_size_), static_cast<std::size_t>(avg_size_),
                                  static_cast<std::size_t>(max_size_));
}

Result<WriteFile> DiskFs::open_write(std::string_view rel, OpenFolders* folders) const {
  disk::ParentDir parent;
  const std::size_t slash = rel.rfind('/');
  // The shortcut splits at the last slash, which needs a folder part, a last name and no doubled
  // slash. "a/b/f" splits into "a/b" and "f"; a bare "f" takes the ordinary walk.
  const bool plain = slash != std::string_view::npos && slash + 1 < rel.size() && rel.find("//") == std::string_view::npos;
  if (folders != nullptr && plain) {
    // Called for its name check; the path it returns is dropped.
    DRIVE_TRY(abs(rel));
    DRIVE_ASSIGN(int held, folders->open(*this, rel.substr(0, slash)));
    parent.fd = UniqueFd(held);
    parent.name = std::string(rel.substr(slash + 1));
  } else {
    DRIVE_ASSIGN(parent, disk::open_parent(*this, rel));
  }
  if (parent.name.empty()) return os_error(EISDIR);
  int fd = ::openat(parent.fd.get(), parent.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return disk::unsafe_path(rel);
    return os_error(errno);
  }
  // Ownership of the folder descriptor passes to the WriteFile, which keeps it for place() and
  // remove().
  return WriteFile(fd, parent.fd.release(), parent.name);
}

// Creates an empty probe file in the drive folder and looks it up by its upper-case name. If both
// names reach one inode, the file system ignores case.
Result<bool> DiskFs::folds_case() const {
  const std::string name = temp_for("", OpId::generate());
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // The returned WriteFile is dropped and so closed at once, but the file stays for the lookup.
  DRIVE_TRY(open_write(name));
  const bool folds = same_inode(name, upper);
  DRIVE_TRY(remove(name, NodeKind::File));
  return folds;
}

// Same folder as the target, as place() requires.
std::string DiskFs::temp_for(std::string_view target, const OpId& op) {
  std::string name = std::string(disk::kTempPrefix) + op.to_string() + std::string(disk::kTempSuffix);
  std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return name;
  return std::string(target.substr(0, slash)) + "/" + name;
}

}  // namespace drive
