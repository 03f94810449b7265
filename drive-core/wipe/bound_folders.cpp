// Reads only what the wipe needs of the sync manager's files: the members
// "bindings", an array of objects, and of each its texts "folder" and
// "copyFolder", and "retired", an array of folder texts. Everything else in
// a file is ignored.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "drive/core/json.h"
#include "drive/core/regular_file.h"
#include "drive/wipe/local_wipe.h"
#include "path_names.h"

namespace drive::wipe {

namespace fs = std::filesystem;

namespace {

// The whole file; empty when it cannot be read. Never waits on a FIFO.
std::string read_all(const fs::path& path) {
  const int fd = ::open(path.c_str(), kReadNoBlock);
  if (fd < 0) return {};
  std::string out;
  if (admit_regular(fd).ok()) {
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) out.clear();
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return out;
}

// The member `key` of `object` when it is an array; an empty one otherwise.
const json::Json& array_at(const json::Json& object, const char* key) {
  static const json::Json none = json::Json::array();
  if (!object.contains(key)) return none;
  const json::Json& member = object.at(key);
  return member.is_array() ? member : none;
}

void add_named(const fs::path& file, std::vector<fs::path>& out, std::vector<PathNames>& seen) {
  // Plain JSON, not the engine's strict record reading: the file belongs to
  // the sync manager, and a quirk elsewhere in it must not hide a binding.
  const json::Json parsed = json::Json::parse(read_all(file), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return;
  auto add = [&](const json::Json& member) {
    if (!member.is_string()) return;
    const std::string& folder = member.get_ref<const std::string&>();
    if (folder.empty()) return;
    PathNames names = path_names(folder);
    if (std::find(seen.begin(), seen.end(), names) != seen.end()) return;
    seen.push_back(std::move(names));
    out.emplace_back(folder);
  };
  for (const json::Json& binding : array_at(parsed, "bindings")) {
    if (!binding.is_object()) continue;
    for (const char* key : {"folder", "copyFolder"})
      if (binding.contains(key)) add(binding.at(key));
  }
  for (const json::Json& folder : array_at(parsed, "retired")) add(folder);
}

}  // namespace

std::vector<fs::path> folders_named(const fs::path& file) {
  std::vector<fs::path> out;
  std::vector<PathNames> seen;
  add_named(file, out, seen);
  return out;
}

std::vector<fs::path> bound_folders(const fs::path& data_dir) {
  std::vector<fs::path> out;
  std::vector<PathNames> seen;
  for (const char* name : {kSyncFile, kSyncCopy, kSyncAside}) add_named(data_dir / name, out, seen);
  return out;
}

}  // namespace drive::wipe
