/*
 * Folds a burst of local changes into one wake: it waits until nothing has come for kLocalQuiet or
 * kLocalWindow has passed since `first`, whichever is sooner.
 */
#include "drive/runner/debounce.h"

#include <algorithm>

namespace drive::runner {

Debounced debounce_local(WakeReceiver& wakes, Instant first) {
  const Instant window_end = first + kLocalWindow;
  for (;;) {
    Instant now = wakes.clock().now();
    if (now >= window_end) return {DebounceEnd::Settled, Wake::Local};
    Receive r = wakes.recv_until(std::min(now + kLocalQuiet, window_end));
    switch (r.status) {
      case Received::Timeout:
      case Received::Empty:
        return {DebounceEnd::Settled, Wake::Local};
      case Received::Disconnected:
        return {DebounceEnd::Disconnected, Wake::Local};
      case Received::Message:
        // An interrupting wake is already off the channel, so the caller must act on the one
        // returned here.
        if (r.wake == Wake::Local || r.wake == Wake::Remote) continue;
        return {DebounceEnd::Interrupted, r.wake};
    }
  }
}

Debounced debounce_local(WakeReceiver& wakes) { return debounce_local(wakes, wakes.clock().now()); }

}  // namespace drive::runner
