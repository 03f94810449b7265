#include "op_window.h"

#include <exception>
#include <system_error>

namespace drive::runner {

OpWindow::~OpWindow() {
  for (auto& [slot, thread] : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void OpWindow::finish(std::size_t slot, Attempt<Outcome> result) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    finished_.push_back(Finished{slot, std::move(result)});
  }
  finished_cv_.notify_one();
}

void OpWindow::start(std::size_t slot, Job job) {
  ++running_;
  auto body = [this, slot, job = std::move(job)] {
    try {
      finish(slot, job());
    } catch (...) {
      finish(slot, Stop(Error::remote("operation panicked")));
    }
  };
  try {
    threads_.emplace(slot, std::thread(body));
  } catch (const std::system_error&) {
    body();
  }
}

OpWindow::Finished OpWindow::take() {
  std::unique_lock<std::mutex> lock(mu_);
  finished_cv_.wait(lock, [this] { return !finished_.empty(); });
  Finished out = std::move(finished_.front());
  finished_.pop_front();
  lock.unlock();
  --running_;
  if (auto it = threads_.find(out.slot); it != threads_.end()) {
    it->second.join();
    threads_.erase(it);
  }
  return out;
}

}  // namespace drive::runner
