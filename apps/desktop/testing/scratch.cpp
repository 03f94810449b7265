/*
 * Gives a test its own folder for as long as a ScratchDir lives, with helpers to read, write and
 * inspect files. The folder is made under DESKTOP_TEST_ROOT when that is set, otherwise under the
 * system's temporary folder. Errors during removal are dropped, because the destructor must not
 * throw.
 */
#include "desktop/testing/scratch.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace drive::desktop::testing {

namespace fs = std::filesystem;

fs::path test_root() {
  const char* root = std::getenv("DESKTOP_TEST_ROOT");
  return root == nullptr ? fs::path() : fs::path(root);
}

ScratchDir::ScratchDir() {
  const fs::path base = test_root().empty() ? fs::temp_directory_path() : test_root();
  std::string pattern = (base / "scratch-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Tests narrow permissions on purpose; open everything up before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Runs before the increment descends into the folder. Links are left out because a permission
    // change follows them and could reach outside the scratch folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all,
                                                                     fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// lstat describes a link itself, not its target; a failed lookup gives -1.
int mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace drive::desktop::testing
