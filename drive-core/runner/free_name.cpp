#include "drive/runner/free_name.h"

#include <sys/stat.h>

#include "drive/chunker/chunker.h"
#include "drive/planner/names.h"

namespace drive::runner {

Result<std::string> free_name(const DiskFs& fs, const std::optional<std::string>& parent, std::string_view name) {
  // Links are not followed: a link takes its place like any item.
  return planner::free_sibling(parent.value_or(std::string()), name, [&fs](const std::string& candidate) -> Result<bool> {
    DRIVE_ASSIGN(auto found, fs.stat(candidate));
    return found.has_value();
  });
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct ::stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (sa.st_size != sb.st_size) return false;
  auto ca = chunker::chunk_file(a);
  if (!ca) return false;
  auto cb = chunker::chunk_file(b);
  if (!cb) return false;
  return ca->content_hash == cb->content_hash;
}

}  // namespace drive::runner
