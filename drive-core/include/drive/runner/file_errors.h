// A runner's per-path failures: at most 50, keyed and ordered by path (byte
// order). A failure for a new path when 50 are held drops the one whose path
// sorts first; a failure for a held path replaces it. Runner thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drive/runner/status.h"

namespace drive {

class FileErrors {
 public:
  static constexpr std::size_t kLimit = 50;

  // Records (or replaces) the failure of `path`, stamped `at`.
  void record(const std::string& path, std::string message, std::int64_t at);
  // True when a failure was held for `path`.
  bool remove(const std::string& path);
  void clear() { map_.clear(); }

  bool contains(const std::string& path) const { return map_.count(path) != 0; }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Copies in path order, for the status.
  std::vector<FileError> list() const;
  // The failing paths, for the overlay signals.
  std::set<std::string> paths() const;
  const std::map<std::string, FileError>& map() const { return map_; }

 private:
  std::map<std::string, FileError> map_;
};

}  // namespace drive
