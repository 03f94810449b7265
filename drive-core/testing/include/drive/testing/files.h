// Tests and benchmarks only: whole-file reads and writes of real files, and
// their permission bits. A file that cannot be read reads as empty;
// write_file and write_executable make the parent folders and replace what
// was there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace drive::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) out.append(buf, static_cast<std::size_t>(in.gcount()));
  return out;
}

inline void write_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

// A script the tests run as a program: written as above, mode 0755.
inline void write_executable(const std::filesystem::path& p, const std::string& script) {
  write_file(p, script);
  ::chmod(p.c_str(), 0755);
}

// The permission bits of the path itself (a link is not followed); -1 when
// nothing is there.
inline int mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace drive::testing
