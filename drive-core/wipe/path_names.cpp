/*
 * Cuts a path at each '/' by its text alone, so ".." stays a name and links are not resolved:
 * "/a//./b/" gives absolute with "a" and "b".
 */
#include "path_names.h"

namespace drive::wipe {

PathNames path_names(const std::filesystem::path& path) {
  const std::string& text = path.native();
  PathNames out;
  out.absolute = !text.empty() && text.front() == '/';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t slash = text.find('/', i);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    const std::string_view name(text.data() + i, end - i);
    if (!name.empty() && name != ".") out.names.emplace_back(name);
    i = end + 1;
  }
  return out;
}

}  // namespace drive::wipe
