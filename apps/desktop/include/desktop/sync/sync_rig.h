// Test support of the sync manager's tests: a session over a real sign-in
// at the in-memory service, an application handle that records events, a
// thread starter that records and can refuse threads, and a fixture that
// puts them together over temporary data and home folders. Tests only.
#pragma once

// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "drive/remote/http_remote.h"
#include "drive/http/http_transport.h"
#include "drive/testing/static_credentials.h"
#include "drive/testing/temp_dir.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync::testing {

namespace fs = std::filesystem;

// Notified on every change the tests wait for.
struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  // Waits (real time, generous) until `done()` holds, re-checked on every
  // notification and every 20 ms; false on time-out.
  template <class F>
  bool wait(F done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::unique_lock lock(mu);
      cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
  }
  void notify() { cv.notify_all(); }
};

// A ManualClock that counts the waits begun with a deadline in the future:
// the attach loop begins one after each attach.
class CountingClock final : public Clock {
 public:
  explicit CountingClock(Signal& signal) : signal_(signal) {}
  Instant now() const override { return inner.now(); }
  std::int64_t wall_ms() const override { return inner.wall_ms(); }
  void sleep_for(Duration d) override { inner.sleep_for(d); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
    if (deadline > inner.now()) {
      std::lock_guard guard(mu_);
      if (waiters_.insert(thread_serial()).second) {
        ++waits;
        signal_.notify();
      }
    }
    inner.wait_until(cv, lock, deadline);
  }
  ManualClock inner;
  std::atomic<int> waits{0};

 private:
  // Thread ids are reused once a thread ends, and a new loop thread often
  // gets the id of the one it replaced; a thread-local serial never is.
  static std::uint64_t thread_serial() {
    static std::atomic<std::uint64_t> next{0};
    thread_local const std::uint64_t mine = ++next;
    return mine;
  }

  Signal& signal_;
  std::mutex mu_;
  std::set<std::uint64_t> waiters_;
};

class TestSession : public Session {
 public:
  TestSession(std::string base, std::string user, std::string device, std::string token)
      : base_(std::move(base)),
        user_(std::move(user)),
        device_(std::move(device)),
        credentials_(std::make_shared<drive::testing::StaticCredentials>(std::move(token))) {}

  std::optional<SessionAccount> account() override {
    std::lock_guard lock(mu_);
    if (!present_) return std::nullopt;
    return SessionAccount{user_, device_};
  }
  bool retry_locked() override {
    std::lock_guard lock(mu_);
    return present_;
  }
  void signed_out(const std::string& reason) override {
    std::lock_guard lock(mu_);
    present_ = false;
    sign_outs_.push_back(reason);
  }
  Status finish_wipe() override { return ok(); }
  std::string api_base() const override { return base_; }
  std::shared_ptr<Credentials> credentials() override { return credentials_; }

  void set_present(bool present) {
    std::lock_guard lock(mu_);
    present_ = present;
  }
  std::vector<std::string> sign_outs() const {
    std::lock_guard lock(mu_);
    return sign_outs_;
  }

 private:
  mutable std::mutex mu_;
  std::string base_;
  std::string user_;
  std::string device_;
  std::shared_ptr<Credentials> credentials_;
  bool present_ = true;
  std::vector<std::string> sign_outs_;
};

class RecordingApp : public AppHandle {
 public:
  explicit RecordingApp(Signal& signal) : signal_(signal) {}
  Status emit(const std::string& event, const json::Json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(event, payload);
    }
    signal_.notify();
    return ok();
  }
  bool has_main_window() const override { return false; }
  [[noreturn]] void fatal(const std::string& message) override {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::abort();
  }
  std::size_t count(const std::string& event) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& [e, p] : events_) n += e == event ? 1u : 0u;
    return n;
  }

 private:
  Signal& signal_;
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, json::Json>> events_;
};

// Starts real threads, recording how many of each name were started and
// are still running; names in `refuse` fail to start, threads of a held
// name wait before their body until `release`.
class ThreadRecorder {
 public:
  explicit ThreadRecorder(Signal& signal) : signal_(signal) {}
  ThreadStarter starter() {
    return [this](const std::string& name, ThreadBody body) -> Result<std::thread> {
      {
        std::lock_guard lock(mu_);
        if (refuse_.count(name) != 0) return Error::io(11, "refused by the test");
        ++started_[name];
        ++live_[name];
      }
      return start_thread(name, [this, name, body = std::move(body)] {
        {
          std::unique_lock lock(mu_);
          release_cv_.wait(lock, [&] { return held_.count(name) == 0; });
        }
        body();
        {
          std::lock_guard lock(mu_);
          --live_[name];
        }
        signal_.notify();
      });
    };
  }
  void refuse(const std::string& name) {
    std::lock_guard lock(mu_);
    refuse_.insert(name);
  }
  void hold(const std::string& name) {
    std::lock_guard lock(mu_);
    held_.insert(name);
  }
  void release(const std::string& name) {
    {
      std::lock_guard lock(mu_);
      held_.erase(name);
    }
    release_cv_.notify_all();
  }
  int started(const std::string& name) const {
    std::lock_guard lock(mu_);
    auto it = started_.find(name);
    return it == started_.end() ? 0 : it->second;
  }
  int live(const std::string& name) const {
    std::lock_guard lock(mu_);
    auto it = live_.find(name);
    return it == live_.end() ? 0 : it->second;
  }
  // Waits until no recorded thread runs any more (threads end on their own).
  bool quiet() {
    const bool done = signal_.wait([&] {
      std::lock_guard lock(mu_);
      for (const auto& [n, c] : live_)
        if (c != 0) return false;
      return true;
    });
    std::lock_guard lock(mu_);
    for (const auto& [n, c] : live_) EXPECT_EQ(c, 0) << "thread still running: " << n;
    return done;
  }
  // Waits until no thread of that name runs.
  bool ended(const std::string& name) {
    return signal_.wait([&] { return live(name) == 0; });
  }

 private:
  Signal& signal_;
  mutable std::mutex mu_;
  std::condition_variable release_cv_;
  std::set<std::string> refuse_;
  std::set<std::string> held_;
  std::map<std::string, int> started_;
  std::map<std::string, int> live_;
};

// The seeded account of the in-memory service ("Example Org" with "My
// Drive" and "Team Drive"), signed in; temporary data and home folders;
// a manager made on demand.
class SyncRig : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Options options;
    options.long_poll_limit = std::chrono::milliseconds(500);
    auto started = fake::FakeService::start(options);
    ASSERT_TRUE(started.ok());
    service = std::move(*started);
    seeded = service->seed();
    session = std::make_shared<TestSession>(service->address(), seeded.account.to_string(), seeded.device.to_string(),
                                            seeded.tokens.access_token);
    app = std::make_shared<RecordingApp>(signal);
    starters.thread = threads.starter();
  }

  void TearDown() override {
    if (manager) manager->stop();
    threads.quiet();
    manager.reset();
    service->stop();
  }

  fs::path data() const { return tmp.path() / "data"; }
  fs::path home() const { return tmp.path() / "home"; }
  fs::path root() const { return home() / "Ulo Drive"; }
  std::string server() const { return service->address(); }

  // Writes a "sync.json" whose account finished setup (with `extra`
  // bindings), as if setup had been done before.
  void set_up_before(std::vector<folders::Binding> bindings = {}) {
    folders::SyncConfig c;
    c.finish_setup(server(), seeded.account.to_string());
    c.bindings = std::move(bindings);
    ASSERT_TRUE(c.save(data() / "sync.json").ok());
  }

  std::shared_ptr<SyncManager> make() {
    starters.thread = threads.starter();
    manager = SyncManager::create(app, data(), home(), session, starters);
    manager->on_status([this](const SyncStatus& s) {
      {
        std::lock_guard lock(status_mu);
        last = s;
      }
      signal.notify();
    });
    return manager;
  }

  std::optional<NamespaceStatus> status_of(const NamespaceId& ns) {
    for (const auto& st : manager->status().namespaces)
      if (st.namespace_id == ns) return st;
    return std::nullopt;
  }
  bool wait_state(const NamespaceId& ns, SyncState state) {
    return signal.wait([&] {
      auto st = status_of(ns);
      return st && st->state == state;
    });
  }

  HttpRemote remote() {
    auto transport = HttpTransport::make();
    return HttpRemote::with_transport(server(), std::make_shared<HttpTransport>(std::move(*transport)),
                                     session->credentials());
  }
  // The names directly in a drive's root on the service.
  std::set<std::string> remote_names(const NamespaceId& ns) {
    std::set<std::string> out;
    auto page = remote().list_children(ns, NodeId::from_bytes(ns.bytes()), std::nullopt, 1000);
    if (page.ok())
      for (const auto& n : page->nodes)
        if (!n.trashed) out.insert(n.node.name);
    return out;
  }

  Signal signal;
  drive::testing::TempDir tmp;
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  std::shared_ptr<TestSession> session;
  std::shared_ptr<RecordingApp> app;
  ThreadRecorder threads{signal};
  Starters starters;
  std::shared_ptr<SyncManager> manager;
  std::mutex status_mu;
  SyncStatus last;
};

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace drive::sync::testing
