// WorkerHold: the one stop rule of a worker thread steered through a wake
// channel, shared by RunnerHandle (a drive's runner) and StreamHandle (a
// drive's streaming worker). It holds the handle's own sender, the shared
// stop flag, the worker's thread and the flag the thread sets as it ends.
//
// Stopping sets the stop flag first (a worker busy in a step may not read
// the channel again), then queues Wake::Shutdown; stop() then waits for the
// thread. Dropping the hold (or assigning over it) stops without waiting:
// the thread is detached and ends on its own.
//
// wake, sender and is_finished may be called from any thread; stop,
// assignment and the destructor by the owner. Sends never block.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "drive/runner/wake.h"
#include "drive/runner/wake_channel.h"

namespace drive {

// Shared by a worker, its helper threads and its handle; false at start.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

namespace runner::detail {

class WorkerHold {
 public:
  // `finished` is set by the worker thread as its very last step.
  WorkerHold(WakeSender sender, StopFlag stop, std::thread thread, std::shared_ptr<const std::atomic<bool>> finished);
  WorkerHold(WorkerHold&& other) noexcept;
  WorkerHold& operator=(WorkerHold&& other) noexcept;
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;
  ~WorkerHold();

  // Queues one message; false when the worker has ended.
  bool wake(Wake wake) const;
  WakeSender sender() const;
  // True once the thread has ended for any reason, or when there is none.
  bool is_finished() const;
  // Flag, Wake::Shutdown, then the wait; false when there was no thread.
  bool stop();

  const StopFlag& stop_flag() const { return stop_; }

 private:
  void signal_stop() const;
  void release();

  std::optional<WakeSender> sender_;
  StopFlag stop_;
  std::thread thread_;
  std::shared_ptr<const std::atomic<bool>> finished_;
};

}  // namespace runner::detail
}  // namespace drive
