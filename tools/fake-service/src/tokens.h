// Opaque bearer tokens: a prefix naming the kind and 32 random bytes in hex.
// Callers serialise calls (the service's state lock).
#pragma once

#include <string>
#include <string_view>

namespace drive::fake {

std::string random_token(std::string_view prefix);

}  // namespace drive::fake
