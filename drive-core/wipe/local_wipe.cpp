#include "drive/wipe/local_wipe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "drive/disk/file_tree.h"
#include "path_names.h"

namespace drive::wipe {
namespace {

namespace fs = std::filesystem;

bool missing(int code) { return code == ENOENT || code == ENOTDIR; }

}  // namespace

bool deletable_folder(const fs::path& folder, const fs::path& data_dir) {
  const PathNames f = path_names(folder);
  if (!f.absolute) return false;
  if (std::find(f.names.begin(), f.names.end(), "..") != f.names.end()) return false;
  if (f.names.size() < 3) return false;

  // Compare against where the data directory really is, so a relative or
  // dotted spelling of it cannot slip past.
  std::error_code ec;
  fs::path data = fs::absolute(data_dir, ec);
  if (ec) data = data_dir;
  const PathNames d = path_names(data.lexically_normal());
  const bool holds_data_dir = f.names.size() <= d.names.size() && std::equal(f.names.begin(), f.names.end(), d.names.begin());
  return !holds_data_dir;
}

void remove(const fs::path& path, WipeReport& report) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (!missing(errno)) report.failed.push_back(path);
    return;
  }
  // A folder goes with all it holds; anything else, a link included, is
  // unlinked itself.
  if (disk::remove_tree(path).ok()) {
    report.removed.push_back(path);
  } else if (::lstat(path.c_str(), &st) == 0 || !missing(errno)) {
    report.failed.push_back(path);  // still there, or cannot tell
  }
}

WipeReport remove_paths(const std::vector<fs::path>& paths) {
  WipeReport report;
  for (const fs::path& p : paths) remove(p, report);
  return report;
}

WipeReport wipe_local_state(const fs::path& data_dir, const std::vector<fs::path>& folders) {
  WipeReport report;
  for (const fs::path& folder : folders) {
    if (deletable_folder(folder, data_dir)) {
      remove(folder, report);
    } else {
      report.kept.push_back(folder);
    }
  }
  for (const char* name : {"stores", "stream-temp", kSyncFile, kSyncCopy, kSyncAside}) remove(data_dir / name, report);
  return report;
}

}  // namespace drive::wipe
