// The program's two executables, shipped in one folder: the front
// "ulo-drive", which users, the autostart entry and the link handler start,
// and the full program "ulo-drive-app", which the front replaces itself
// with when no instance runs. Entries name the front, so that a later
// launch from them forwards without loading the window libraries.
//
// Any thread; reads the file system only.
#pragma once

#include <filesystem>

namespace drive::launch {

inline constexpr const char* kFrontName = "ulo-drive";
inline constexpr const char* kFullProgramName = "ulo-drive-app";

// This executable's path; empty when it cannot be read.
std::filesystem::path own_path();
// What an entry starting `self` should name: the front beside it when
// `self` is the full program and that front can be run; otherwise `self`.
std::filesystem::path entry_program(const std::filesystem::path& self);
// The same for this process; empty when its own path cannot be read.
std::filesystem::path entry_program();
// The full program beside the front at `front`.
std::filesystem::path full_program_beside(const std::filesystem::path& front);

}  // namespace drive::launch
