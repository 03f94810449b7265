// The release signing key this build was configured with (the CMake cache
// setting DRIVE_UPDATE_PUBLIC_KEY); blank unless a release build passes one.
#pragma once

#include <string>

namespace drive::update {

std::string built_in_public_key();

}  // namespace drive::update
