#include "drive/runner/poll.h"

#include <algorithm>

#include "drive/runner/loop_tables.h"

namespace drive::runner {

bool sleep_sliced(Clock& clock, Duration d, const StopFlag& stop) {
  const Instant end = deadline_after(clock, d);
  while (!stop->load()) {
    const Instant now = clock.now();
    if (now >= end) return true;
    clock.sleep_for(std::min<Duration>(kPollSlice, end - now));
  }
  return false;
}

void poll_loop(const ChangeWaiter& wait, const WakeSender& wakes, const StopFlag& stop, const ChangeCursor& cursor,
               Clock& clock) {
  Duration backoff = kFirstBackoff;
  while (!stop->load()) {
    const std::int64_t polled = cursor->load();
    if (polled < 0) {
      clock.sleep_for(kPollNoCursor);
      continue;
    }
    const Instant asked_at = clock.now();
    auto answer = wait(polled);
    if (answer.ok()) {
      backoff = kFirstBackoff;
      if (!answer->changed) {
        // A poll the service held polls again at once: a pause here would
        // be one more wake-up a minute for an idle drive. One answered
        // at once is paced, so that such a service is no spin.
        if (clock.now() - asked_at < kPollHeldAnswer) clock.sleep_for(kPollAfterQuiet);
        continue;
      }
      const std::uint64_t asked = cursor->last_ticket();
      if (!wakes.send(Wake::Remote)) return;
      clock.sleep_for(kPollAfterChange);
      // Until the runner has pulled, another poll would only answer
      // "changed" again. A pull that moved nothing (the feed held this
      // device's own changes) ends the wait too, and so does the longest
      // back-off, should the runner never pull (paused, failing).
      const Instant give_up = deadline_after(clock, kMaxBackoff);
      while (!stop->load() && cursor->load() == polled && !cursor->pulled_after(asked) && clock.now() < give_up) {
        clock.sleep_for(kPollSlice);
      }
      continue;
    }
    Duration sleep = backoff;
    if (!transient(answer.error())) {
      if (!wakes.send(Wake::Remote)) return;
      sleep = kPollNonTransientSleep;
    }
    if (!sleep_sliced(clock, sleep, stop)) return;
    backoff = next_poll_backoff(backoff);
  }
}

}  // namespace drive::runner
