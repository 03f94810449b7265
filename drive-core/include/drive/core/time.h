// Engine time: signed 64-bit milliseconds since the Unix epoch (UTC), and its
// RFC 3339 text form with three fraction digits and "Z". Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drive {

// Wall clock in milliseconds; 0 for a clock before the epoch.
std::int64_t now_ms();

namespace time {

std::string rfc3339(std::int64_t ms);
// No value for any text outside the accepted RFC 3339 forms.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);

}  // namespace time
}  // namespace drive
