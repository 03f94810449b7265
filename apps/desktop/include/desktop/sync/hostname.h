// The computer's name, the fallback of a new device's label. It may run a
// program and wait for it: any thread but the main thread.
#pragma once

#include <filesystem>
#include <string>

namespace drive::sync {

// The computer's name: "/etc/hostname" trimmed, else the trimmed output of
// the program "hostname" when it exits with 0, else "Desktop". Never fails.
std::string hostname();
// The same over another file and program (tests).
std::string hostname_from(const std::filesystem::path& file, const std::string& program);

}  // namespace drive::sync
