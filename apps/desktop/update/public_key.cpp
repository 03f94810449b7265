/*
 * Returns the public key text fixed at compile time through DRIVE_UPDATE_PUBLIC_KEY.
 */
#include "desktop/update/public_key.h"

namespace drive::update {

std::string built_in_public_key() { return DRIVE_UPDATE_PUBLIC_KEY; }

}  // namespace drive::update
