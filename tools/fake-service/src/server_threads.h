// The server's thread pool, counting each accepted connection it is handed
// (the server queues one task per connection).
#pragma once

#include <cstddef>
#include <functional>

#include <httplib.h>

#include "faults.h"

namespace drive::fake {

class CountingPool : public httplib::ThreadPool {
 public:
  CountingPool(std::size_t threads, Faults& faults) : httplib::ThreadPool(threads), faults_(faults) {}
  void enqueue(std::function<void()> task) override {
    faults_.count_connection();
    httplib::ThreadPool::enqueue(std::move(task));
  }

 private:
  Faults& faults_;
};

}  // namespace drive::fake
