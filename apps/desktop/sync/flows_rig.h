// Test support of the flow tests: a session that starts a device wipe the
// way the shell's does (it writes the wipe marker, then calls
// session_ended on a thread of its own), an application handle with a main
// window that comes and goes, a clock that counts the waits begun with
// sleep_for, and helpers over the standard account's two drives. Tests only.
#pragma once

#include "desktop/sync/sync_rig.h"

#include <atomic>

#include "drive/core/time.h"
#include "drive/wipe/marker.h"

namespace drive::sync::testing {

// The session of the standard account; its sign-out writes the wipe
// marker for "device_wipe" and hands the reason to the manager.
class FlowSession : public TestSession {
 public:
  FlowSession(std::string base, std::string user, std::string device, std::string token, std::string refresh,
              fs::path data, ThreadRecorder& threads)
      : TestSession(std::move(base), std::move(user), std::move(device), std::move(token)),
        refresh_(std::move(refresh)),
        data_(std::move(data)),
        threads_(threads) {}

  void signed_out(const std::string& reason) override {
    TestSession::signed_out(reason);
    if (reason == "device_wipe") {
      WipeMarker m{api_base(), refresh_, now_ms(), WipeStage::Started};
      (void)m.save(data_);
    }
    std::weak_ptr<SyncManager> weak = manager;
    auto t = threads_.starter()("", [weak, reason] {
      if (auto m = weak.lock()) m->session_ended(reason);
    });
    if (t.ok()) t->detach();
  }
  Status finish_wipe() override {
    ++finished;
    WipeMarker::remove(data_);
    return ok();
  }

  std::weak_ptr<SyncManager> manager;
  std::atomic<int> finished{0};

 private:
  std::string refresh_;
  fs::path data_;
  ThreadRecorder& threads_;
};

// Records every event; the main window exists while `window` is set.
class WindowApp : public AppHandle {
 public:
  explicit WindowApp(Signal& signal) : signal_(signal) {}
  Status emit(const std::string& event, const json::Json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(event, payload);
    }
    signal_.notify();
    return ok();
  }
  bool has_main_window() const override { return window.load(); }
  [[noreturn]] void fatal(const std::string& message) override {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::abort();
  }
  std::vector<json::Json> payloads(const std::string& event) const {
    std::vector<json::Json> out;
    std::lock_guard lock(mu_);
    for (const auto& [e, p] : events_)
      if (e == event) out.push_back(p);
    return out;
  }
  std::size_t count(const std::string& event) const { return payloads(event).size(); }
  std::atomic<bool> window{false};

 private:
  Signal& signal_;
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, json::Json>> events_;
};

// A ManualClock whose sleep_for calls are counted (the wipe's and the
// migration's waits); the test moves the time.
class SleepClock final : public Clock {
 public:
  explicit SleepClock(Signal& signal) : signal_(signal) {}
  Instant now() const override { return inner.now(); }
  std::int64_t wall_ms() const override { return inner.wall_ms(); }
  void sleep_for(Duration d) override {
    ++sleeps;
    signal_.notify();
    inner.sleep_for(d);
  }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
    inner.wait_until(cv, lock, deadline);
  }
  ManualClock inner;
  std::atomic<int> sleeps{0};

 private:
  Signal& signal_;
};

class FlowRig : public SyncRig {
 protected:
  void SetUp() override {
    SyncRig::SetUp();
    flow_session = std::make_shared<FlowSession>(service->address(), seeded.account.to_string(),
                                                 seeded.device.to_string(), seeded.tokens.access_token,
                                                 seeded.tokens.refresh_token, data(), threads);
    session = flow_session;
    window_app = std::make_shared<WindowApp>(signal);
    clock = std::make_shared<SleepClock>(signal);
  }

  std::shared_ptr<SyncManager> make_flows() {
    starters.thread = threads.starter();
    manager = SyncManager::create(window_app, data(), home(), session, starters);
    manager->on_status([this](const SyncStatus&) { signal.notify(); });
    flow_session->manager = manager;
    return manager;
  }
  // Set up, started, both drives up to date.
  void run_both() {
    set_up_before();
    make_flows()->start();
    ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
    ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  }
  // Waits for the state and no queued work.
  bool wait_idle(const NamespaceId& ns) {
    return signal.wait([&] {
      auto st = status_of(ns);
      return st && st->state == SyncState::UpToDate && st->pending == 0;
    });
  }

  NodeId root_of(const NamespaceId& ns) const { return NodeId::from_bytes(ns.bytes()); }
  fs::path personal_dir() const { return root() / "Example Org"; }
  fs::path team_dir() const { return root() / "Example Org \u2013 Team Drive"; }
  std::string account() const { return seeded.account.to_string(); }
  fs::path store_of(const NamespaceId& ns) const {
    StoreIdentity id{server(), seeded.account, ns};
    return data() / "stores" / store::file_name(id);
  }
  const folders::Binding* binding(const folders::SyncConfig& c, const NamespaceId& ns) const {
    return c.find(server(), account(), ns.to_string());
  }
  ApiNode remote_file(const NamespaceId& ns, const std::string& name, const std::string& content) {
    auto made = service->remote_write_file(ns, seeded.other_device, root_of(ns), name, content);
    EXPECT_TRUE(made.ok());
    return *made;
  }

  std::shared_ptr<FlowSession> flow_session;
  std::shared_ptr<WindowApp> window_app;
  std::shared_ptr<SleepClock> clock;
};

}  // namespace drive::sync::testing
