// PollHub: one thread that holds the long polls of many drives at once, over
// a transport's set of held exchanges (Transport::hold_many), so that idle
// drives cost one sleeping thread that wakes when the service answers, not a
// poll thread each. Each drive is polled by the rules of poll_loop (poll.h):
// a wake after a "changed" answer, then no poll until the runner has pulled
// (its ended pull wakes the hub) or the longest back-off has passed, the poll back-off on failures, and a
// wake for a failure that is not transient.
//
// Quiet polls are asked to end on a common beat (every 60 s of the hub's
// clock), so the answers of many drives arrive together and are read on one
// wake-up: once the first is in, the hub sleeps until kPollGather after the
// last one's due time (loop_tables.h), so that answers a loaded machine
// sends late are read with the others rather than each on a wake of its own.
// A change answered within a second of the beat is read with them too.
//
// `add` may be called from any thread. A drive leaves the hub when its stop
// flag is set and its `ended` cancel fires (the runner's end), or when a
// wake can no longer be sent. Dropping the last hold on the hub ends its
// thread and every poll. A new drive, a drive's end and the hub's end cut
// every sleep of the hub's thread short, also the wait for answers due
// together. The hub's times come from `clock` (the real one in use; a
// manual one in tests).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drive/core/cancel.h"
#include "drive/core/clock.h"
#include "drive/core/ids.h"
#include "drive/remote/http_remote.h"
#include "drive/runner/runner_handle.h"
#include "drive/runner/wake_channel.h"

namespace drive::runner {

class PollHub {
 public:
  struct Drive;

  // A hub over `remote`'s transport; none when that transport cannot hold
  // many exchanges (or its thread cannot start).
  static std::shared_ptr<PollHub> start(const HttpRemote& remote,
                                        std::shared_ptr<Clock> clock = Clock::system());

  PollHub(std::unique_ptr<HeldExchanges> held, std::shared_ptr<Clock> clock);
  ~PollHub();
  PollHub(const PollHub&) = delete;
  PollHub& operator=(const PollHub&) = delete;

  // Polls `ns` through `remote` after the runner's `cursor`, waking it by
  // `wakes`, until the drive leaves as above.
  void add(HttpRemote remote, NamespaceId ns, WakeSender wakes, StopFlag stop, ChangeCursor cursor,
           std::shared_ptr<Cancel> ended);

 private:
  void run();
  // Ends the thread's current sleep, whichever it is; any thread.
  void wake();
  // Sleeps until `until` by the hub's clock or a wake.
  void sleep_until(Instant until);

  std::unique_ptr<HeldExchanges> held_;
  std::shared_ptr<Clock> clock_;
  std::mutex mu_;
  std::condition_variable woken_cv_;
  std::vector<std::unique_ptr<Drive>> incoming_;  // under mu_
  bool quit_ = false;                             // under mu_
  bool woken_ = false;                            // under mu_: since the thread last looked
  std::thread thread_;
};

}  // namespace drive::runner
