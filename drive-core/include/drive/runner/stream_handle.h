// StreamHandle: the hold on one drive's streaming worker (files on demand),
// the twin of RunnerHandle with the same stop rule (worker_hold.h): wake
// queues a message on the worker's channel, is_finished tells whether its
// thread has ended, stop() sets the stop flag, queues Wake::Shutdown and
// waits for the thread; dropping the handle does the same without waiting.
// A worker body that throws ends its thread; stop() still returns.
//
// runner::spawn_stream builds the channel and the stop flag and starts the
// worker thread "stream-{id}" (cut as thread.h says). Nothing in the
// desktop starts one yet: no platform entry serves streaming drives.
//
// wake, sender and is_finished may be called from any thread; stop and the
// destructor by the handle's owner. Sends never block.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "drive/core/clock.h"
#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/core/thread.h"
#include "drive/runner/wake.h"
#include "drive/runner/wake_channel.h"
#include "drive/runner/worker_hold.h"

namespace drive {

class StreamHandle {
 public:
  StreamHandle(WakeSender sender, StopFlag stop, std::thread thread, std::shared_ptr<const std::atomic<bool>> finished)
      : hold_(std::move(sender), std::move(stop), std::move(thread), std::move(finished)) {}

  // Queues one message; false when the worker has ended (callers ignore it).
  bool wake(Wake wake) const { return hold_.wake(wake); }
  WakeSender sender() const { return hold_.sender(); }
  bool is_finished() const { return hold_.is_finished(); }
  // Sets the stop flag, queues Wake::Shutdown and waits for the worker.
  void stop() && { (void)hold_.stop(); }

  const StopFlag& stop_flag() const { return hold_.stop_flag(); }

 private:
  runner::detail::WorkerHold hold_;
};

namespace runner {

// The worker's body gets the receiver and the stop flag. A thread that
// cannot be started is its Error::Io; no handle is made then.
template <class Work>
Result<StreamHandle> spawn_stream(const NamespaceId& ns, std::shared_ptr<Clock> clock, Work work,
                                  const ThreadStarter& starter = start_thread) {
  auto [sender, receiver] = wake_channel(std::move(clock));
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto thread = starter(kernel_name("stream-", ns.to_string()),
                        share_body([work = std::move(work), rx = std::move(receiver), stop, finished]() mutable {
                          try {
                            work(std::move(rx), stop);
                          } catch (...) {
                            // A failed worker only ends; stop() discards it.
                          }
                          finished->store(true);
                        }));
  if (!thread.ok()) return thread.take_error();
  return StreamHandle(std::move(sender), std::move(stop), std::move(*thread), std::move(finished));
}

}  // namespace runner
}  // namespace drive
