// One-shot session calls: each builds its own HttpTransport (no limiter) for
// one request, runs the matching api::*_with call over it and drops it.
// Callable from any thread; they hold no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/remote/account_records.h"

namespace drive::http {

// The transport's build failure is returned as is.
Result<ApiSession> refresh_session(std::string_view base, const std::string& refresh_token,
                                   const std::optional<std::string>& app_version);
Status confirm_wipe(std::string_view base, const std::string& refresh_token, const std::string& status);
// No transport means no revocation code, as for a session that was not revoked.
std::optional<std::string> revocation(std::string_view base, const std::string& token);

}  // namespace drive::http
