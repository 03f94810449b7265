#include "drive/runner/free_name.h"

#include <system_error>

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

bool same_file(const DiskFs& fs, std::string_view rel, const std::filesystem::path& outside) {
  if (fs.same_inode_outside(rel, outside)) return true;
  // A link in the folder is never the file it points at.
  auto here = fs.stat(rel);
  if (!here.ok() || !*here || (*here)->is_link() || (*here)->kind != NodeKind::File) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(outside, ec);
  if (ec || size != (*here)->size) return false;
  auto ca = fs.chunk(rel);
  if (!ca) return false;
  auto cb = chunker::chunk_file(outside);
  if (!cb) return false;
  return ca->content_hash == cb->content_hash;
}

}  // namespace drive::runner
