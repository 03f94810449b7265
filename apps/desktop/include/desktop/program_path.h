// The path this program is started by. The front (`ulo-drive`, the small
// executable that forwards a second launch without loading the window
// libraries) names itself in ULO_DRIVE_EXECUTABLE when it hands over to
// the full program beside it; otherwise this executable's own path. Entries
// that start the program (launch at login, the link handler) name it.
// Empty when neither can be read. Any thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace drive::desktop {

inline constexpr const char* kFrontVariable = "ULO_DRIVE_EXECUTABLE";

inline std::filesystem::path program_path() {
  const char* front = std::getenv(kFrontVariable);
  if (front != nullptr && front[0] == '/') return front;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

}  // namespace drive::desktop
