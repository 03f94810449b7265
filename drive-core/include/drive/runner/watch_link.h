// WatchLink: what a drive folder's change watcher and the drive's runner
// share besides the wake channel: the placements the runner is making (so
// that their events wake nobody) and whether the watcher ran out of inotify
// watches (so that the drive's status says so while it lasts). While short
// of watches the watcher tries again, and wakes the runner for a rescan,
// every kShortOfWatchesPeriod: changes in the folders it cannot watch are
// found by those rescans.
//
// The watcher sets the flag before the wake that follows a change of it, so
// the cycle that wake starts publishes the new state. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "drive/disk/own_placements.h"

namespace drive {

inline constexpr std::chrono::seconds kShortOfWatchesPeriod{30};

struct WatchLink {
  OwnPlacements placements;
  std::atomic<bool> short_of_watches{false};
};

// The status message of a drive whose watcher is short of watches.
std::string short_of_watches_message();

}  // namespace drive
