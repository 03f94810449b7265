// A path split into its names the way the wipe compares paths: empty names
// (repeated or trailing separators) and "." are dropped. Internal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace drive::wipe {

struct PathNames {
  bool absolute = false;
  std::vector<std::string> names;

  friend bool operator==(const PathNames&, const PathNames&) = default;
};

PathNames path_names(const std::filesystem::path& path);

}  // namespace drive::wipe
