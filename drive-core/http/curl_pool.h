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

struct Client::Impl {
  Impl() = default;
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // An easy handle reset to the client's settings; nullptr when libcurl
  // cannot make one.
  CURL* take();
  // Back to the pool with its live connections; beyond the pool's size the
  // handle is closed.
  void give_back(CURL* handle);

  std::optional<std::chrono::milliseconds> timeout;
  CURLSH* share = nullptr;
  // One lock per kind of shared data (DNS, TLS sessions).
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  std::mutex pool_lock;
  std::vector<CURL*> idle;  // most recently used last
};

// Holds a pooled handle for one exchange.
class PooledHandle {
 public:
  explicit PooledHandle(Client::Impl& impl) : impl_(impl), handle_(impl.take()) {}
  ~PooledHandle() {
    if (handle_ != nullptr) impl_.give_back(handle_);
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  Client::Impl& impl_;
  CURL* handle_;
};

}  // namespace drive::http
