// Test support for this folder's tests: an in-process Transport that answers
// from a script, in order, and records every request it was sent. When the
// script is used up it answers Error::Offline, so a test that sends too much
// fails instead of hanging.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "drive/core/transport.h"

namespace drive::testing {

class RecordingTransport : public Transport {
 public:
  RecordingTransport& reply(std::uint16_t status, std::string body = "") {
    std::lock_guard lock(mutex_);
    script_.emplace_back(Response{status, std::move(body)});
    return *this;
  }
  RecordingTransport& fail(Error error) {
    std::lock_guard lock(mutex_);
    script_.emplace_back(std::move(error));
    return *this;
  }

  Result<Response> send(Request request) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(request));
    if (script_.empty()) return Error::offline("script used up");
    auto next = std::move(script_.front());
    script_.pop_front();
    if (auto* error = std::get_if<Error>(&next)) return std::move(*error);
    return std::get<Response>(std::move(next));
  }

  std::vector<Request> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }
  Request last() const {
    std::lock_guard lock(mutex_);
    return sent_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::variant<Response, Error>> script_;
  std::vector<Request> sent_;
};

// Headers as "Name: value" lines, for whole-list comparisons.
inline std::vector<std::string> header_lines(const Request& r) {
  std::vector<std::string> out;
  for (const auto& [name, value] : r.headers) out.push_back(name + ": " + value);
  return out;
}

}  // namespace drive::testing
