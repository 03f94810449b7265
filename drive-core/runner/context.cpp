/*
 * Builds the planning context from a device label and a UTC calendar date, computed by integer
 * arithmetic alone, so the machine's time zone never matters.
 */
#include "drive/runner/context.h"

#include <array>
#include <cstdio>

#include "drive/core/time.h"

namespace drive::runner {

std::string utc_date(std::int64_t ms) {
  // Times before 1970 become 1970-01-01, keeping the truncating divisions below valid.
  if (ms < 0) ms = 0;
  // Days to civil date over 400-year eras (days are non-negative here).
  const std::int64_t z = ms / 86'400'000 + 719'468;
  const std::int64_t era = z / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Years start in March here, putting the leap day last: day 0 gives doy 306, mp 10, so January,
  // and the next line moves the year from 1969 to 1970.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::array<char, 48> buf{};
  std::snprintf(buf.data(), buf.size(), "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return buf.data();
}

planner::PlanContext context_at(std::string_view label, std::int64_t now) {
  return planner::PlanContext{std::string(label), utc_date(now)};
}

planner::PlanContext context(std::string_view label) { return context_at(label, now_ms()); }

}  // namespace drive::runner
