// OpWindow: operations of one batch carried out at once, each on a thread of
// its own, at most `limit` at a time. The runner thread starts them and takes
// their results back in the order they finished; it records them only once
// nothing is running, since the jobs read the engine's View.
//
// A job that throws yields Stop::Error (Error::Remote "operation panicked");
// one whose thread cannot be started runs at once on the caller's thread.
// The destructor waits for every job still running. One owner thread calls
// `start` and `take`; the jobs run on their own threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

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
  void finish(std::size_t slot, Attempt<Outcome> result);

  std::size_t limit_;
  std::size_t running_ = 0;
  std::map<std::size_t, std::thread> threads_;  // by slot, joined when taken
  std::mutex mu_;
  std::condition_variable finished_cv_;
  std::deque<Finished> finished_;  // under mu_
};

}  // namespace drive::runner
