// Block workers: n unnamed threads for one transfer phase, each running
// `body(i)` for its share, all joined before the call returns. A single
// worker (a file of one block, the common case) runs on the calling thread:
// a thread start costs more than a small block's transfer. Whatever a
// worker throws is caught at its top level and becomes Stop::Error carrying
// Error::Remote with `panicked`. A worker whose thread cannot be started
// runs on the calling thread instead, after the others have started.
// Results are in worker order. Callable from any thread.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "drive/core/thread_name.h"
#include "drive/executor/attempt.h"

namespace drive::executor {

// Worker i of n takes positions i, i + n, i + 2n, ... of a list of `count`.
inline std::vector<std::size_t> share(std::size_t i, std::size_t n, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t at = i; at < count; at += n) out.push_back(at);
  return out;
}

template <class T, class Body>
std::vector<Attempt<T>> run_workers(std::size_t n, std::string_view panicked, const Body& body) {
  std::vector<std::optional<Attempt<T>>> results(n);
  auto guarded = [&](std::size_t i) {
    try {
      results[i].emplace(body(i));
    } catch (...) {
      results[i].emplace(Stop(Error::remote(std::string(panicked))));
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> inline_ones;
  threads.reserve(n);
  if (n == 1) inline_ones.push_back(0);
  for (std::size_t i = 0; n > 1 && i < n; ++i) {
    try {
      threads.emplace_back([&guarded, i] {
        name_this_thread("sync-block");
        guarded(i);
      });
    } catch (const std::system_error&) {
      inline_ones.push_back(i);
    }
  }
  for (std::size_t i : inline_ones) guarded(i);
  for (std::thread& t : threads) t.join();
  std::vector<Attempt<T>> out;
  out.reserve(n);
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

// The first failed worker's stop, in worker order.
template <class T>
std::optional<Stop> first_stop(std::vector<Attempt<T>>& results) {
  for (auto& r : results) {
    if (!r.ok()) return r.take_stop();
  }
  return std::nullopt;
}

}  // namespace drive::executor
