// The blocking pool: a fixed number of worker threads ("blocking-N") taking
// jobs in the order they were submitted. A job that throws (a Panic or any
// std::exception) is reported through the panic hook and its `failed`
// callback gets the task text; the worker goes on with the next job.
//
// submit may be called from any thread, also from a job. The destructor
// lets queued jobs run, then joins the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drive::shell {

class BlockingPool {
 public:
  static constexpr std::size_t kWorkers = 8;

  explicit BlockingPool(std::size_t workers = kWorkers);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // `job` runs on a worker; when it fails, `failed` runs there with the
  // task's failure text ("task panicked: {report}").
  void submit(std::function<void()> job, std::function<void(const std::string&)> failed = {});

 private:
  struct Job {
    std::function<void()> run;
    std::function<void(const std::string&)> failed;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace drive::shell
