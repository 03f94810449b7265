/*
 * Finds the running executable through /proc and decides from its file name, plus one access
 * check, which of two neighbouring programs desktop entries name.
 */
#include "desktop/launch/program_path.h"

#include <unistd.h>

#include <system_error>

namespace drive::launch {

std::filesystem::path own_path() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link yields an empty path, which entry_program() hands on as its sign of
  // failure.
  return ec ? std::filesystem::path() : self;
}

std::filesystem::path entry_program(const std::filesystem::path& self) {
  if (self.filename() != kFullProgramName) return self;
  auto front = self.parent_path() / kFrontName;
  return ::access(front.c_str(), X_OK) == 0 ? front : self;
}

std::filesystem::path entry_program() {
  const auto self = own_path();
  return self.empty() ? self : entry_program(self);
}

std::filesystem::path full_program_beside(const std::filesystem::path& front) {
  return front.parent_path() / kFullProgramName;
}

}  // namespace drive::launch
