// The manifest URL of this installation: the API base without its trailing
// "/"s, then "/v1/desktop/update", then the query pairs "platform",
// "version", "channel", "install" in this order, form-encoded ("1.2.3+7"
// gives "1.2.3%2B7") and joined with "&" to a query the base already has.
//
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/session/preferences.h"

namespace drive::update {

// None when the URL does not parse or is not `secure`: the refusal
// "Insecure".
std::optional<std::string> manifest_url(std::string_view api_base, std::string_view platform,
                                        std::string_view version, desktop::Channel channel,
                                        std::string_view install_id);

// application/x-www-form-urlencoded: [*-._0-9A-Za-z] kept, space as "+",
// every other byte as %XX.
std::string form_encode(std::string_view text);

}  // namespace drive::update
