// The sync benchmarks' common parts: a session that never ends, an app that
// serialises every event as the shell would, and timing helpers.
// Benchmarks only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drive/testing/static_credentials.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync::bench {

using Steady = std::chrono::steady_clock;

inline double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

class BenchSession final : public Session {
 public:
  BenchSession(std::string base, std::string user, std::string device, std::string token)
      : base_(std::move(base)),
        account_{std::move(user), std::move(device)},
        credentials_(std::make_shared<drive::testing::StaticCredentials>(std::move(token))) {}
  std::optional<SessionAccount> account() override { return account_; }
  bool retry_locked() override { return true; }
  void signed_out(const std::string&) override {}
  Status finish_wipe() override { return ok(); }
  std::string api_base() const override { return base_; }
  std::shared_ptr<Credentials> credentials() override { return credentials_; }

 private:
  std::string base_;
  SessionAccount account_;
  std::shared_ptr<Credentials> credentials_;
};

// Serialises every event as the shell would before handing it to the page.
class BenchApp final : public AppHandle {
 public:
  Status emit(const std::string&, const json::Json& payload) override {
    (void)json::dump(payload);
    return ok();
  }
  bool has_main_window() const override { return false; }
  [[noreturn]] void fatal(const std::string& message) override {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::abort();
  }
};

}  // namespace drive::sync::bench
