// The glob patterns of the capability table (window labels, remote page
// URLs, opener URLs): "*" matches any run of characters, "/" included;
// every other character matches itself. Pure; any thread.
#pragma once

#include <string_view>

namespace drive::context {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace drive::context
