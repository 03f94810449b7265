// Scratch folders for desktop tests: each one fresh, removed with the
// object. Under the launcher they live inside the run's own folder
// (DESKTOP_TEST_ROOT), elsewhere under the system's temporary folder.
// One owner; not shared between threads.
#pragma once

#include <filesystem>
#include <string>

namespace drive::desktop::testing {

// The run's folder from the launcher; empty outside it.
std::filesystem::path test_root();

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
// The permission bits of a file (not following a link); -1 when missing.
int mode_of(const std::filesystem::path& path);

}  // namespace drive::desktop::testing
