// runner::context: the planning context of a cycle (device label and today's
// UTC date for conflicted-copy names). Pure apart from reading the clock;
// cannot fail; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drive/planner/context.h"

namespace drive::runner {

// The label copied and today's date from the system clock.
planner::PlanContext context(std::string_view label);
// The same for a given time in milliseconds since the epoch.
planner::PlanContext context_at(std::string_view label, std::int64_t now_ms);

// "YYYY-MM-DD" (year at least four digits) of a time in milliseconds since
// the epoch, proleptic Gregorian in UTC; a time before the epoch counts as 0.
std::string utc_date(std::int64_t ms);

}  // namespace drive::runner
