// Bearer tokens: refresh tokens are a prefix naming the kind and 32 random
// bytes in hex; access tokens are JWT-shaped around the same randomness.
// Callers serialise calls (the service's state lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drive::fake {

std::string random_token(std::string_view prefix);

// An access token shaped as a JWT ("alg" "none", numeric "exp" in seconds,
// a random "jti", no signature). Clients may read the expiry; the service
// only looks the whole text up.
std::string access_token(std::int64_t expires_ms);

}  // namespace drive::fake
