// The poll thread of one drive: long-polls the service for changes after the
// shared change cursor and wakes the runner with Wake::Remote when some
// arrive; backs off on failures. It never moves the cursor (only the runner
// does) and never reports failures: a failure that is not transient wakes
// the runner so that the runner's own cycle meets and classifies it.
//
// After a "changed" answer the thread polls again only once the runner has
// finished a pull that began after that answer (whether or not the cursor
// moved) or the shared cursor differs from the one it polled with, and at
// the latest after the longest back-off (60 s): one change wakes the runner
// once and not at every answer until the runner has pulled, and a change
// that arrives after the runner's own is never left unannounced.
//
// A quiet answer the service held (1 s or more) is followed by the next poll
// at once, one it gave at once after 50 ms.
//
// Runs on its own thread until the stop flag is set or the runner is gone
// (a failed send); sleeps use the given clock in 250 ms slices.
#pragma once

#include <functional>

#include "drive/core/result.h"
#include "drive/remote/change_records.h"
#include "drive/core/clock.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/wake_channel.h"

namespace drive::runner {

// One long poll after `cursor` (wait_for_changes with 60 s).
using ChangeWaiter = std::function<Result<ChangeWait>(std::int64_t cursor)>;

void poll_loop(const ChangeWaiter& wait, const WakeSender& wakes, const StopFlag& stop, const ChangeCursor& cursor,
               Clock& clock);

// Sleeps `d` in 250 ms slices; false when the stop flag cut it short.
bool sleep_sliced(Clock& clock, Duration d, const StopFlag& stop);

}  // namespace drive::runner
