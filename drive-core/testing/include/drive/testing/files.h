// Tests and benchmarks only: whole-file reads and writes of real files.
// A file that cannot be read reads as empty; write_file makes the parent
// folders and replaces what was there.
#pragma once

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

}  // namespace drive::testing
