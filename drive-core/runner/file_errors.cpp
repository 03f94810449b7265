/*
 * Holds the latest error for each path in a map of bounded size.
 */
#include "drive/runner/file_errors.h"

#include <utility>

namespace drive {

void FileErrors::record(const std::string& path, std::string message, std::int64_t at) {
  // Only a new path at the limit pushes one out: the map's first entry, whatever its time.
  if (map_.size() >= kLimit && map_.count(path) == 0) map_.erase(map_.begin());
  map_.insert_or_assign(path, FileError{path, std::move(message), at});
}

bool FileErrors::remove(const std::string& path) { return map_.erase(path) != 0; }

std::vector<FileError> FileErrors::list() const {
  std::vector<FileError> out;
  out.reserve(map_.size());
  for (const auto& [path, error] : map_) out.push_back(error);
  return out;
}

std::set<std::string> FileErrors::paths() const {
  std::set<std::string> out;
  // The end hint makes inserts cheap when paths arrive in order.
  for (const auto& [path, error] : map_) out.insert(out.end(), path);
  return out;
}

}  // namespace drive
