// Inside of http::Client: the libcurl handles. Private to the http area.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "drive/http/client.h"

namespace drive::http {

// A pooled easy handle with the multi handle that drives it: the exchange
// waits in `curl_multi_poll`, which sleeps until the socket is ready, a
// libcurl timer is due or `curl_multi_wakeup` is called, where
// `curl_easy_perform` would also wake once a second. The connections the
// exchange opened stay in the multi handle's cache for the next exchange.
struct Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

struct Client::Impl {
  Impl() = default;
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // An easy handle reset to the client's settings with its multi handle;
  // both null when libcurl cannot make them.
  Handles take();
  // Back to the pool with their live connections; beyond the pool's size the
  // handles are closed.
  void give_back(Handles handles);

  std::optional<std::chrono::milliseconds> timeout;
  CURLSH* share = nullptr;
  // One lock per kind of shared data (DNS, TLS sessions).
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  std::mutex pool_lock;
  std::vector<Handles> idle;  // most recently used last
};

// Holds pooled handles for one exchange.
class PooledHandle {
 public:
  explicit PooledHandle(Client::Impl& impl) : impl_(impl), handles_(impl.take()) {}
  ~PooledHandle() {
    if (handles_.easy != nullptr) impl_.give_back(handles_);
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handles_.easy; }
  CURLM* multi() const { return handles_.multi; }

 private:
  Client::Impl& impl_;
  Handles handles_;
};

}  // namespace drive::http
