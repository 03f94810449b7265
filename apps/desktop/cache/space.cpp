/*
 * Finds the free bytes of the volume that holds a path, walking up to the nearest existing
 * ancestor when the path is not there yet.
 */
#include "desktop/cache/space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

namespace drive::space {

std::optional<std::uint64_t> available(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (;;) {
    // c_str() would end at an embedded NUL, so stat would test a different path.
    if (p.native().find('\0') != std::string::npos) return std::nullopt;
    struct stat st {};
    if (!p.empty() && ::stat(p.c_str(), &st) == 0) break;
    if (p.empty() || !p.has_relative_path() || p == p.parent_path()) return std::nullopt;
    p = p.parent_path();
  }
  struct statvfs vfs {};
  if (::statvfs(p.c_str(), &vfs) != 0) return std::nullopt;
  const auto blocks = static_cast<std::uint64_t>(vfs.f_bavail);
  const auto frag = static_cast<std::uint64_t>(vfs.f_frsize);
  // Saturates, since the product could wrap.
  if (frag != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / frag)
    return std::numeric_limits<std::uint64_t>::max();
  return blocks * frag;
}

}  // namespace drive::space
