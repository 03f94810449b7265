// The two clocks of the session area: the wall clock (milliseconds since
// the Unix epoch, for token expiry) and a monotonic clock (for waits between
// retries). Tests pass manual ones. Both must be callable from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace drive::desktop {

using WallClock = std::function<std::int64_t()>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

WallClock system_wall_clock();
SteadyClock system_steady_clock();

}  // namespace drive::desktop
