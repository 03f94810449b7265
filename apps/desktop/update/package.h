// Installing an update package: a tar.gz read from memory with libarchive.
// The one regular-file entry whose name ends in ".AppImage" is written over
// `appimage` (replace.h); none, or more than one, fails and leaves the file
// as it was. Entry names are only looked at, never used as paths.
//
// Blocking; any thread. Failures are Error::InvalidValue (the package) or
// Error::Io (the file) with a short text.
#pragma once

#include <filesystem>
#include <string_view>

#include "drive/core/result.h"

namespace drive::update {

Status install_package(std::string_view tar_gz, const std::filesystem::path& appimage);

}  // namespace drive::update
