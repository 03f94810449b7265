// RunnerHandle: the sync manager's hold on one running drive, and
// runner::spawn_threads, which builds the wake channel, the shared stop flag
// and change cursor, and starts the poll thread "sync-poll-{id}" and then the
// runner thread "sync-{id}" (names cut as thread.h says).
//
// The handle wakes the runner, hands out further senders, tells whether the
// runner thread has ended, and stops it by the rule of worker_hold.h: stop()
// sets the stop flag, queues Wake::Shutdown and waits for the thread;
// dropping the handle does the same without waiting (the thread is
// detached). A runner body that throws ends its thread: is_finished() turns
// true and stop() gives nothing.
//
// wake, sender and is_finished may be called from any thread; stop and the
// destructor by the handle's owner. Sends never block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/core/clock.h"
#include "drive/runner/change_cursor.h"
#include "drive/core/thread.h"
#include "drive/runner/wake.h"
#include "drive/runner/wake_channel.h"
#include "drive/runner/worker_hold.h"

namespace drive {

// Written by the runner, read by the poll thread (change_cursor.h).
using ChangeCursor = std::shared_ptr<SharedCursor>;

namespace detail {
// Filled by the runner thread just before it ends.
struct ExitSlot {
  std::optional<Exit> exit;
  std::atomic<bool> finished{false};
};
}  // namespace detail

class RunnerHandle {
 public:
  RunnerHandle(WakeSender sender, StopFlag stop, std::thread thread, std::shared_ptr<detail::ExitSlot> slot);
  RunnerHandle(RunnerHandle&&) noexcept = default;
  // Both stop the runner held before without waiting.
  RunnerHandle& operator=(RunnerHandle&& other) noexcept = default;
  ~RunnerHandle() = default;

  // Queues one message; false when the runner has ended (callers ignore it).
  bool wake(Wake wake) const;
  // A further sender on the runner's channel.
  WakeSender sender() const;
  // True once the runner thread has ended for any reason, or after stop.
  bool is_finished() const;
  // Sets the stop flag, queues Wake::Shutdown and waits for the runner thread:
  // its Exit, or nothing when the thread body failed or was taken already.
  std::optional<Exit> stop() &&;

  const StopFlag& stop_flag() const { return hold_.stop_flag(); }

 private:
  runner::detail::WorkerHold hold_;
  std::shared_ptr<detail::ExitSlot> slot_;
};

namespace runner {

// The poll thread's body gets a sender, the stop flag and the cursor; the
// runner thread's body the receiver, the stop flag and the cursor, and
// returns how the runner ended.
template <class Poll, class Run>
Result<RunnerHandle> spawn_threads(const NamespaceId& ns, std::shared_ptr<Clock> clock, Poll poll, Run run,
                                   const ThreadStarter& starter = start_thread);

}  // namespace runner

// ---- implementation ----

namespace runner::detail {

// Sets the flag of a spawn that could not start both threads.
void abandon(const StopFlag& stop);

}  // namespace runner::detail

template <class Poll, class Run>
Result<RunnerHandle> runner::spawn_threads(const NamespaceId& ns, std::shared_ptr<Clock> clock, Poll poll, Run run,
                                           const ThreadStarter& starter) {
  auto [sender, receiver] = wake_channel(std::move(clock));
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  ChangeCursor cursor = std::make_shared<SharedCursor>();
  const std::string id = ns.to_string();

  auto poll_thread = starter(kernel_name("sync-poll-", id),
                             share_body([poll = std::move(poll), tx = sender, stop, cursor]() mutable {
                               poll(std::move(tx), stop, cursor);
                             }));
  if (!poll_thread.ok()) {
    detail::abandon(stop);
    return poll_thread.take_error();
  }
  // Never joined: it ends by itself on the stop flag or a failed send.
  poll_thread->detach();

  auto slot = std::make_shared<drive::detail::ExitSlot>();
  auto runner_thread =
      starter(kernel_name("sync-", id),
              share_body([run = std::move(run), rx = std::move(receiver), stop, cursor, slot]() mutable {
                try {
                  slot->exit = run(std::move(rx), stop, cursor);
                } catch (...) {
                  slot->exit.reset();
                }
                slot->finished.store(true);
              }));
  if (!runner_thread.ok()) {
    detail::abandon(stop);
    return runner_thread.take_error();
  }
  return RunnerHandle(std::move(sender), std::move(stop), std::move(*runner_thread), std::move(slot));
}

}  // namespace drive
