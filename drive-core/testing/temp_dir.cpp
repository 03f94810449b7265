#include "drive/testing/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace drive::testing {
namespace {

namespace fs = std::filesystem;

// Tests leave unreadable folders behind on purpose; open each one up before
// looking inside, so the removal below sees everything.
void open_up(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) open_up(it->path());
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "drive-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  open_up(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace drive::testing
