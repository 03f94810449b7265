// Test fixture of the session manager: the contract service with its
// standard account, a data folder, a vault on the file road (or on the
// real keyring when a test starts one), manual clocks, and a SessionApi
// that can hold the next renewal in flight. Tests only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "desktop/session/session_commands.h"
#include "desktop/session/session_manager.h"
#include "desktop/testing/scratch.h"
#include "fake_service/service.h"

namespace drive::desktop::testing {

// Runs the session command `name` as the command table does, without the
// sync manager's steps.
inline Reply session_command(const std::string& name, std::shared_ptr<SessionManager> session, const json::Json& args) {
  auto reply = run(commands::session_rows(), name, commands::SessionCommands{std::move(session), {}, {}}, args);
  if (!reply) ADD_FAILURE() << "no command " << name;
  return reply.value_or(Reply::reject("no command " + name));
}

struct ManualClocks {
  std::atomic<std::int64_t> wall_ms{1'750'000'000'000};
  std::atomic<std::int64_t> steady_ns{0};

  WallClock wall() {
    return [this] { return wall_ms.load(); };
  }
  SteadyClock steady() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(steady_ns.load())); };
  }
  void advance(std::chrono::milliseconds by) {
    wall_ms += by.count();
    steady_ns += std::chrono::nanoseconds(by).count();
  }
};

// The engine's one-shot calls; `hold()` makes the next renewal wait, once
// it has reached the seam, until `release()`.
class HoldingApi : public SessionApi {
 public:
  Result<ApiSession> refresh(std::string_view server, const std::string& refresh_token,
                             const std::string& version) override {
    {
      std::unique_lock lock(mutex_);
      if (hold_) {
        hold_ = false;
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !held_; });
      }
    }
    return real_->refresh(server, refresh_token, version);
  }
  std::optional<std::string> revocation(std::string_view server, const std::string& token) override {
    return real_->revocation(server, token);
  }

  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    cv_.notify_all();
  }

 private:
  std::shared_ptr<SessionApi> real_ = SessionApi::one_shot();
  std::mutex mutex_;
  std::condition_variable cv_;
  bool hold_ = false;
  bool held_ = false;
};

class SessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto started = fake::FakeService::start();
    ASSERT_TRUE(started) << started.error();
    service = std::move(started).value();
    seeded = service->seed();
  }

  std::filesystem::path data() const { return dir.path() / "data"; }
  std::filesystem::path session_file() const { return data() / "session.json"; }
  std::filesystem::path wipe_file() const { return data() / "wipe.json"; }

  // The vault on the file road unless `keyring`.
  std::unique_ptr<Vault> vault(bool keyring = false) {
    if (keyring) return Vault::open(service->address(), session_file(), clocks.steady());
    return std::make_unique<Vault>(nullptr, session_file(), clocks.steady());
  }
  std::shared_ptr<SessionManager> manager(bool keyring = false) {
    return SessionManager::load(vault(keyring), data(), service->address(), "1.2.3",
                                {api, clocks.wall(), clocks.steady()});
  }

  // The page's hand-over of the seeded sign-in.
  WebSession web(std::int64_t expires_in) const {
    return WebSession{seeded.tokens.access_token, seeded.tokens.refresh_token, expires_in, seeded.device.to_string(),
                      WebUser{seeded.account.to_string()}};
  }
  std::uint64_t renewals() const { return service->counters().requests_to(fake::Endpoint::Refresh); }
  void refuse_renewals(std::uint16_t status, std::string code, int times = 1) {
    fake::Answer answer;
    answer.status = status;
    answer.code = std::move(code);
    service->inject(fake::Endpoint::Refresh, fake::Fault::reply(answer), times);
  }

  ScratchDir dir;
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  ManualClocks clocks;
  std::shared_ptr<HoldingApi> api = std::make_shared<HoldingApi>();
};

}  // namespace drive::desktop::testing
