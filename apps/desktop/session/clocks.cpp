/*
 * Makes the callables that read wall time in milliseconds and the monotonic steady clock.
 */
#include "desktop/session/clocks.h"

#include "drive/core/time.h"

namespace drive::desktop {

WallClock system_wall_clock() {
  return [] { return now_ms(); };
}

SteadyClock system_steady_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace drive::desktop
