// Test support: Credentials over fixed tokens. `access_token` hands out the
// current token (or `fail_with`, when set); `refresh` records the rejected
// token, counts the call and moves on to the next token of `refreshed`
// (or returns `refresh_error`, when set). Thread-safe.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/core/transport.h"

namespace drive::testing {

class StaticCredentials : public Credentials {
 public:
  explicit StaticCredentials(std::string token, std::vector<std::string> refreshed = {})
      : token_(std::move(token)), refreshed_(refreshed.begin(), refreshed.end()) {}

  Result<std::string> access_token() override {
    std::lock_guard lock(mutex_);
    if (fail_with_) return *fail_with_;
    return token_;
  }

  Result<std::string> refresh(const std::string& rejected) override {
    std::lock_guard lock(mutex_);
    rejected_.push_back(rejected);
    if (refresh_error_) return *refresh_error_;
    if (!refreshed_.empty()) {
      token_ = refreshed_.front();
      refreshed_.pop_front();
    }
    return token_;
  }

  void fail_with(Error error) { std::lock_guard lock(mutex_); fail_with_ = std::move(error); }
  void refresh_error(Error error) { std::lock_guard lock(mutex_); refresh_error_ = std::move(error); }

  std::size_t refreshes() const { std::lock_guard lock(mutex_); return rejected_.size(); }
  std::vector<std::string> rejected() const { std::lock_guard lock(mutex_); return rejected_; }

 private:
  mutable std::mutex mutex_;
  std::string token_;
  std::deque<std::string> refreshed_;
  std::vector<std::string> rejected_;
  std::optional<Error> fail_with_;
  std::optional<Error> refresh_error_;
};

}  // namespace drive::testing
