// The service addresses the environment can change: DRIVE_API_URL and
// DRIVE_WEB_URL when set and valid UTF-8 (an empty value stays empty),
// otherwise the built-in addresses; every trailing "/" removed. Any thread.
#pragma once

#include <optional>
#include <string>

namespace drive::app {

inline constexpr const char* kBuiltInApiUrl = "https://api.ulodrive.app";
inline constexpr const char* kBuiltInWebUrl = "https://ulodrive.app";

// `value` when present and valid UTF-8, else `fallback`; trailing "/" gone.
std::string address_from(const std::optional<std::string>& value, const std::string& fallback);

std::string api_base_url();
std::string web_url();

// The value of an environment variable, none when unset.
std::optional<std::string> environment(const char* name);

}  // namespace drive::app
