#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "drive/disk/disk_fs.h"
#include "drive/disk/local_scan.h"
#include "drive/disk/names.h"
#include "safe_path.h"
#include "unique_fd.h"

namespace drive::disk {
namespace {

// A folder waiting to be listed. The folder that holds it stays open while
// any of its subfolders wait, so each one is opened relative to its parent;
// in a depth-first walk that keeps about one descriptor per level open.
struct Pending {
  std::string path;
  std::uint32_t name_pos = 0;
  std::shared_ptr<UniqueFd> parent;
};

UniqueFd open_folder(const DiskFs& fs, const Pending& p) {
  const std::string name = p.path.substr(p.name_pos);
  UniqueFd fd(::openat(p.parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() && (errno == EMFILE || errno == ENFILE)) {
    // Out of descriptors in a very deep tree: open by path instead.
    auto abs = fs.abs(p.path);
    if (abs) fd = UniqueFd(::open(abs->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return fd;
}

bool has_prefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

Result<Walk> walk(const DiskFs& fs, std::int64_t start_ns) {
  Walk out;
  auto root_fd = std::make_shared<UniqueFd>(::open(fs.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd->valid()) return os_error(errno);

  std::vector<Pending> stack;
  bool at_root = true;
  std::vector<Found> local;
  while (at_root || !stack.empty()) {
    std::shared_ptr<UniqueFd> dir_fd;
    std::string folder;
    if (at_root) {
      at_root = false;
      dir_fd = root_fd;
    } else {
      Pending p = std::move(stack.back());
      stack.pop_back();
      folder = std::move(p.path);
      if (!fs.abs(folder)) {
        out.unreadable.push_back(folder);
        continue;
      }
      p.path = folder;
      UniqueFd fd = open_folder(fs, p);
      if (!fd.valid()) {
        // Gone, or no longer a folder (a link or a file took its place):
        // nothing to list. Anything else makes it unreadable.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) out.unreadable.push_back(folder);
        continue;
      }
      dir_fd = std::make_shared<UniqueFd>(std::move(fd));
    }

    DIR* dir = ::fdopendir(::dup(dir_fd->get()));
    if (dir == nullptr) {
      if (folder.empty()) return os_error(errno);
      out.unreadable.push_back(folder);
      continue;
    }
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    const auto depth = folder.empty() ? 0u : static_cast<std::uint32_t>(std::count(folder.begin(), folder.end(), '/') + 1);
    local.clear();
    // A failure to read the listing or an item's metadata (a network or FUSE
    // folder's EIO, ESTALE, EACCES) makes the folder unreadable as a whole,
    // so that its indexed contents are carried and never taken for deleted.
    int failure = 0;
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(dir);
      if (e == nullptr) {
        failure = errno;
        break;
      }
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      struct ::stat st {};
      if (has_prefix(name, kTempPrefix)) {
        // Only names of the engine's exact form are its own to delete.
        if (is_engine_temp(name) && ::fstatat(dir_fd->get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            start_ns - mtime_ns_of(st) > scan::kStaleTempNs) {
          (void)::unlinkat(dir_fd->get(), e->d_name, 0);
        }
        continue;
      }
      if (ignored(name)) continue;
      if (::fstatat(dir_fd->get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the listing named it
        failure = errno;
        break;
      }
      if (S_ISLNK(st.st_mode)) continue;
      std::optional<FileStat> stat = FileStat::from_metadata(st);
      if (!stat) continue;
      // A name that cannot go to the service leaves the item out with all
      // below it (never half synced), under a notice that says why.
      if (!is_utf8(name)) {
        out.refused.push_back({prefix + utf8_escaped(name), NameRefusal::NotUtf8});
        continue;
      }
      if (!valid_name(name)) {
        out.refused.push_back({prefix + std::string(name), NameRefusal::NotAllowed});
        continue;
      }
      Found f;
      f.stat = *stat;
      f.path.reserve(prefix.size() + name.size());
      f.path.append(prefix).append(name);
      f.name_pos = static_cast<std::uint32_t>(prefix.size());
      f.depth = depth;
      local.push_back(std::move(f));
    }
    ::closedir(dir);
    if (failure != 0) {
      if (folder.empty()) return os_error(failure);
      out.unreadable.push_back(folder);
      continue;
    }

    std::sort(local.begin(), local.end(), [](const Found& a, const Found& b) { return a.name() < b.name(); });
    for (const Found& f : local) {
      if (f.stat.kind == NodeKind::Folder) stack.push_back(Pending{f.path, f.name_pos, dir_fd});
    }
    std::move(local.begin(), local.end(), std::back_inserter(out.entries));
  }

  std::stable_sort(out.entries.begin(), out.entries.end(), [](const Found& a, const Found& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.path < b.path;
  });
  return out;
}

}  // namespace drive::disk
