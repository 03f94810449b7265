// The origin of a URL ("scheme://host[:port]", scheme and host lowercased),
// the one comparison behind "is this page ours" for commands and for
// navigations. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace drive::context {

// The origin of `url`; empty when it has no scheme or no "//" authority
// (an opaque URL such as "mailto:", "data:" or "about:blank"). User
// information before an "@" is not part of the host.
std::string origin_of(std::string_view url);

}  // namespace drive::context
