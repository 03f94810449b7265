// Test support of the program's tests: the contract service with its
// standard account, fresh HOME and XDG folders pointing into a scratch
// folder, DRIVE_API_URL at the service, an application handle that records
// events, and a thread starter that counts the threads started by name.
// Tests only.
#pragma once

// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "app/open_core.h"
#include "app/signed_in.h"
#include "desktop/testing/scratch.h"
#include "drive/core/thread.h"
#include "desktop/sync/session.h"

namespace drive::app::testing {

class RecordingHandle final : public sync::AppHandle {
 public:
  Status emit(const std::string& event, const json::Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
    return ok();
  }
  bool has_main_window() const override { return window; }
  [[noreturn]] void fatal(const std::string& message) override { throw std::runtime_error(message); }
  std::vector<std::pair<std::string, json::Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool window = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, json::Json>> events_;
};

class AppTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto started = fake::FakeService::start();
    ASSERT_TRUE(started) << started.error();
    service = std::move(started).value();
    seeded = service->seed();
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("DRIVE_API_URL", (service->address() + "/").c_str(), 1);
    ::unsetenv("APPIMAGE");
  }

  std::filesystem::path data() const { return dir / "data" / kAppId; }

  // The seeded sign-in as the vault's fallback file.
  void store_session() { write_session(data(), service->address(), seeded); }

  // `update_key`: the updater's public key (blank: updates off).
  std::shared_ptr<CoreState> open(const std::string& update_key = "") {
    sync::Starters starters;
    starters.thread = [this](const std::string& name, ThreadBody body) {
      {
        std::lock_guard lock(threads_mutex);
        ++threads[name];
      }
      return start_thread(name, std::move(body));
    };
    auto core = open_core(handle, "0.1.0", std::move(starters), {}, update_key);
    EXPECT_TRUE(core) << core.error();
    return core ? *core : nullptr;
  }
  int started(const std::string& name) {
    std::lock_guard lock(threads_mutex);
    return threads[name];
  }

  desktop::testing::ScratchDir dir;
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  std::shared_ptr<RecordingHandle> handle = std::make_shared<RecordingHandle>();
  std::mutex threads_mutex;
  std::map<std::string, int> threads;
};

}  // namespace drive::app::testing
