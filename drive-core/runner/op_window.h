// OpWindow: operations of one batch carried out at once, at most `limit` at
// a time, on up to `limit` worker threads that the window starts as it
// needs them and keeps until it ends (a thread start costs more than a
// small file's transfer). The runner thread starts jobs and takes their
// results back in the order they finished; it records them only once
// nothing is running, since the jobs read the engine's View.
//
// A job that throws yields Stop::Error (Error::Remote "operation panicked").
// When no worker thread can be started at all, the job runs at once on the
// caller's thread. The destructor waits for every job still running and
// ends the workers. One owner thread calls `start` and `take`; the jobs run
// on the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "drive/executor/attempt.h"

namespace drive::runner {

class OpWindow {
 public:
  using Job = std::function<Attempt<Outcome>()>;
  struct Finished {
    std::size_t slot = 0;  // the caller's number for the job
    Attempt<Outcome> result;
  };

  explicit OpWindow(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}
  ~OpWindow();
  OpWindow(const OpWindow&) = delete;
  OpWindow& operator=(const OpWindow&) = delete;

  // Started and not yet taken.
  std::size_t running() const { return running_; }
  bool full() const { return running_ >= limit_; }
  void start(std::size_t slot, Job job);
  // Waits for the next finished job; only while `running() > 0`.
  Finished take();

 private:
  struct Queued {
    std::size_t slot = 0;
    Job job;
  };
  static Attempt<Outcome> guarded(const Job& job);
  void work();

  std::size_t limit_;
  std::size_t running_ = 0;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable queued_cv_;
  std::condition_variable finished_cv_;
  std::deque<Queued> queued_;      // under mu_
  std::size_t idle_ = 0;           // under mu_: workers waiting for a job
  bool closing_ = false;           // under mu_
  std::deque<Finished> finished_;  // under mu_
};

}  // namespace drive::runner
