// A fresh folder under the system's temporary directory, removed with
// everything in it when the value goes out of scope. Tests only.
#pragma once

#include <filesystem>
#include <string>

namespace drive::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace drive::testing
