// MainQueue: hands work to the default main context in strict FIFO order,
// from any thread, without waiting. One idle source drains the queue; a
// task that a task pushes runs after the ones already waiting.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace drive::tray {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  static std::shared_ptr<MainQueue> create() { return std::shared_ptr<MainQueue>(new MainQueue()); }
  void push(std::function<void()> task);

 private:
  MainQueue() = default;
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace drive::tray
