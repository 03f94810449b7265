// Generations, the report intake and stopping.
#include "desktop/sync/sync_rig.h"

#include <future>

namespace drive::sync::testing {
namespace {

using namespace std::chrono_literals;

// These tests run a SyncManager with its clock, threads and runner factory replaced through
// `starters`, and check that reports, attaches and stops from different generations do not mix. A
// test sets `starters` first, then calls make(), then attach(0) for a single round or start() for
// the loop. capture_sinks() still spawns real runners but keeps a copy of their sinks and stop
// flags, so a test can send a report by hand or see that a runner was told to stop. `mu` guards
// what the factory shares with the test thread, and `hold` parks the factory in the middle of an
// attach.
class Lifecycle : public SyncRig {
 protected:
  // Runners started through the manager, with their sinks kept.
  void capture_sinks() {
    starters.runner = [this](RunnerConfig c, Store s, HttpRemote r, StatusSink k, bool p) {
      {
        std::lock_guard lock(mu);
        // Keyed by drive, so a later runner for the same drive replaces the sink. The copy is
        // taken before `k` is moved into the spawn below.
        sinks[c.identity.namespace_id.to_string()] = k;
      }
      if (hold) {
        std::unique_lock lock(mu);
        // `held` tells the test that an attach is now inside the factory. The wait gives `mu` up,
        // which lets the test read `held` and clear `hold`.
        held = true;
        signal.notify();
        release_cv.wait(lock, [&] { return !hold; });
      }
      auto h = runner::spawn(std::move(c), std::move(s), std::move(r), std::move(k), p);
      if (h.ok()) {
        std::lock_guard lock(mu);
        // The handle goes to the manager, so the flag is what remains for a test to see whether
        // this runner was stopped.
        flags.push_back(h->stop_flag());
      }
      return h;
    };
  }
  // at() throws for a drive whose runner was not started, so a test must attach before it asks for
  // a sink.
  StatusSink sink_of(const NamespaceId& ns) {
    std::lock_guard lock(mu);
    return sinks.at(ns.to_string());
  }
  // A report made by hand; fields not set here, such as `cleared` and `pending`, keep their
  // defaults.
  NamespaceStatus report(const NamespaceId& ns, SyncState state, std::optional<SyncReason> reason = std::nullopt) {
    NamespaceStatus st;
    st.namespace_id = ns;
    st.state = state;
    st.reason = reason;
    return st;
  }

  std::mutex mu;
  std::condition_variable release_cv;
  bool hold = false;
  bool held = false;
  std::map<std::string, StatusSink> sinks;
  std::vector<StopFlag> flags;
};

// The second start moves the generation on, so the first loop's wait_round() returns false and its
// thread ends: two threads started, one live.
TEST_F(Lifecycle, TwoStartsLeaveOneLoop) {
  auto clock = std::make_shared<CountingClock>(signal);
  starters.clock = clock;
  make()->start();
  // A loop's first round has a delay of zero and does not wait, so waiting for a wait lets the
  // second start meet a loop that is already parked.
  ASSERT_TRUE(signal.wait([&] { return clock->waits >= 1; }));
  manager->start();
  ASSERT_TRUE(signal.wait([&] { return threads.started("sync-manager") == 2 && threads.live("sync-manager") == 1; }));
  manager->stop();
  ASSERT_TRUE(signal.wait([&] { return threads.live("sync-manager") == 0; }));
}

// attach(0) works for generation 0 while start() moves the run state to 1. When the factory is let
// go, the finished runner belongs to a generation that is over, so it is handed back and stopped.
TEST_F(Lifecycle, StartDuringAHeldAttachStopsItsNewRunner) {
  set_up_before();
  capture_sinks();
  hold = true;
  make();
  // The attach needs its own thread because it blocks in the factory until `hold` is cleared.
  std::thread attach([&] { EXPECT_TRUE(manager->attach(0).ok()); });
  ASSERT_TRUE(signal.wait([&] {
    std::lock_guard lock(mu);
    return held;
  }));
  manager->start();  // generation 1
  {
    std::lock_guard lock(mu);
    hold = false;
  }
  release_cv.notify_all();
  attach.join();
  std::lock_guard lock(mu);
  // At least one and not exactly one, because the loop that start() launched may have added
  // runners of its own by now. The lock is held for the same reason.
  ASSERT_GE(flags.size(), 1u);
  EXPECT_TRUE(flags[0]->load());  // stopped, not recorded
}

// A kept runner's generation cell is moved to the new number by check_drive(), so its old sink
// goes on counting. stop() moves the generation without touching the cell, and from then on the
// same sink is ignored.
TEST_F(Lifecycle, KeptRunnerReportsForTheNewGenerationAndNothingAfterStop) {
  set_up_before();
  capture_sinks();
  auto clock = std::make_shared<CountingClock>(signal);
  starters.clock = clock;
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(signal.wait([&] { return clock->waits >= 1; }));
  manager->start();  // the second loop keeps both runners
  ASSERT_TRUE(signal.wait([&] { return clock->waits >= 2; }));
  EXPECT_EQ(threads.started("sync-manager"), 2);
  {
    std::lock_guard lock(mu);
    // One flag for each of the two drives after two loops shows that the second round spawned
    // nothing.
    EXPECT_EQ(flags.size(), 2u);
  }
  // The sink runs on the calling thread, so the new status can be read as soon as it returns.
  sink_of(seeded.personal)(report(seeded.personal, SyncState::Error));
  EXPECT_EQ(status_of(seeded.personal)->state, SyncState::Error);

  manager->stop();
  // Counted after stop() so that the event stop() itself publishes is not taken for one caused by
  // the late report.
  const auto events = app->count("sync://status");
  sink_of(seeded.personal)(report(seeded.personal, SyncState::Syncing));
  EXPECT_EQ(app->count("sync://status"), events);
  EXPECT_TRUE(manager->status().namespaces.empty());
}

TEST_F(Lifecycle, IntakeRemovalSignOutAndClearedReports) {
  set_up_before();
  capture_sinks();
  make();
  ASSERT_TRUE(manager->attach(0).ok());
  auto sink = sink_of(seeded.personal);
  auto cleared = report(seeded.personal, SyncState::UpToDate);
  cleared.cleared = true;
  // The first removal is still running when the second report comes.
  threads.hold("sync-remove");
  // While the removal thread is held the drive stays marked in the run state. The first report
  // inserts the mark and starts the thread; the second finds it there and starts none.
  sink(cleared);
  sink(cleared);
  threads.release("sync-remove");
  ASSERT_TRUE(threads.ended("sync-remove"));
  EXPECT_EQ(threads.started("sync-remove"), 1);

  // The sign-out runs on a thread of its own, so its effect has to be waited for.
  sink(report(seeded.personal, SyncState::SignedOut, SyncReason::DeviceWiped));
  ASSERT_TRUE(signal.wait([&] { return session->sign_outs().size() == 1; }));
  EXPECT_EQ(session->sign_outs()[0], "device_wipe");
  // No session now: a second report signs nothing out.
  sink(report(seeded.personal, SyncState::SignedOut, SyncReason::DeviceRevoked));
  // The sign-out thread has an empty name. The second report starts one as well, but it finds no
  // session and ends without signing out, so the count below stays at 1.
  ASSERT_TRUE(threads.ended(""));
  EXPECT_EQ(session->sign_outs().size(), 1u);

  session->set_present(true);
  sink(report(seeded.team, SyncState::Removed, SyncReason::AccessRemoved));
  // A removed drive keeps its binding, for when the service lists it again.
  const auto config = manager->config();
  EXPECT_NE(config.find(server(), seeded.account.to_string(), seeded.personal.to_string()), nullptr);
  EXPECT_NE(config.find(server(), seeded.account.to_string(), seeded.team.to_string()), nullptr);
}

TEST(SignOutReason, Mapping) {
  EXPECT_EQ(sign_out_reason(SyncReason::AccountSuspended), "account_suspended");
  EXPECT_EQ(sign_out_reason(SyncReason::DeviceWiped), "device_wipe");
  EXPECT_EQ(sign_out_reason(SyncReason::DeviceRevoked), "device_revoked");
  // Two reasons share one text, so the round trip below starts from the text; starting from
  // MemberSuspended it would come back as DeviceRevoked.
  EXPECT_EQ(sign_out_reason(SyncReason::MemberSuspended), "device_revoked");
  EXPECT_EQ(sign_out_reason(std::nullopt), "device_revoked");
  // The session's reason text stops the runners with the reason it came from.
  for (const char* text : {"account_suspended", "device_wipe", "device_revoked"})
    EXPECT_EQ(sign_out_reason(stop_reason_for(text)), text);
  // A text the mapping does not know falls back to DeviceRevoked.
  EXPECT_EQ(stop_reason_for("something_new"), SyncReason::DeviceRevoked);
}

TEST_F(Lifecycle, StopWithoutRunnersQuiesceAndLimits) {
  make();
  // stop() publishes once even with nothing to stop, so the expected count is one more than this.
  const auto before = app->count("sync://status");
  manager->stop();
  EXPECT_EQ(app->count("sync://status"), before + 1);
  EXPECT_TRUE(manager->status().namespaces.empty());
  // The limiter is paused: a transfer is refused.
  EXPECT_FALSE(manager->bandwidth()->acquire("x", Direction::Upload, 1).ok());
  manager->quiesce(0s);
  manager->quiesce(10s);  // nothing syncing: one look

  // The limits are validated before anything is saved or applied, so after the refusal the manager
  // still reports the default limits.
  auto bad = manager->set_limits(Limits{1'000'000'001, 0});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().to_string(), "invalid value: invalid bandwidth limit");
  EXPECT_EQ(manager->limits(), Limits{});
  ASSERT_TRUE(manager->set_limits(Limits{1000, 2000}).ok());
  // Loaded afresh from disk, which shows that the limits were saved and not just held in memory.
  EXPECT_EQ(folders::SyncConfig::load(data() / "sync.json", root()).config.bandwidth, (Limits{1000, 2000}));
}

// The pause is kept in the settings file, and the constructor pauses the new limiter from it
// before any transfer can ask for bandwidth.
TEST_F(Lifecycle, PauseSurvivesANewManager) {
  make()->set_paused(true);
  EXPECT_TRUE(manager->status().paused);
  EXPECT_EQ(manager->status().state, SyncState::Paused);
  // The first manager is let go before the second one opens the same data folder.
  manager.reset();
  make();
  EXPECT_TRUE(manager->paused());
  EXPECT_FALSE(manager->bandwidth()->acquire("x", Direction::Upload, 1).ok());
}

// A runner that takes longer than the limit to honour its stop: the call
// returns at the limit while "sync-stop" goes on waiting for it.
TEST_F(Lifecycle, StopWithinReturnsWhileARunnerIsSlowToStop) {
  set_up_before();
  std::mutex slow_mu;
  std::condition_variable slow_cv;
  bool release = false;
  starters.runner = [&](RunnerConfig c, Store, HttpRemote, StatusSink, bool) {
    // The second function is the worker. It looks at neither its wake-ups nor its stop flag, so a
    // stop request cannot end it before `release` is set.
    return runner::spawn_threads(
        c.identity.namespace_id, Clock::system(), [](WakeSender, StopFlag, ChangeCursor) {},
        [&](WakeReceiver, StopFlag, ChangeCursor) {
          std::unique_lock lock(slow_mu);
          slow_cv.wait(lock, [&] { return release; });
          return Exit::Stopped;
        });
  };
  make();
  ASSERT_TRUE(manager->attach(0).ok());
  ASSERT_EQ(manager->running().size(), 2u);
  manager->stop_within(1s);
  EXPECT_EQ(threads.live("sync-stop"), 1);
  {
    std::lock_guard lock(slow_mu);
    release = true;
  }
  slow_cv.notify_all();
  // The workers use the mutex, condition variable and flag of this test by reference, so they must
  // have ended before the test returns.
  EXPECT_TRUE(threads.ended("sync-stop"));
  EXPECT_TRUE(manager->running().empty());
}

// Turning a drive off waits for its runner to stop; an attach in that
// window leaves the drive alone instead of starting a second runner on the
// kept folder while the drive's store is destroyed.
TEST_F(Lifecycle, AnAttachWhileADriveIsTurnedOffLeavesItAlone) {
  set_up_before();
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  bool release = false;
  std::atomic<int> personal_runners{0};
  const NamespaceId personal = seeded.personal;
  starters.runner = [&](RunnerConfig c, Store, HttpRemote, StatusSink, bool) {
    const NamespaceId ns = c.identity.namespace_id;
    // Counts the spawns for the personal drive; a second one would mean that two runners shared
    // its folder.
    if (ns == personal) ++personal_runners;
    return runner::spawn_threads(
        ns, Clock::system(), [](WakeSender, StopFlag, ChangeCursor) {},
        [&, ns](WakeReceiver rx, StopFlag, ChangeCursor) {
          // Swallows wake-ups until Shutdown arrives or the channel has nothing more to give.
          for (Receive r = rx.recv(); r.got() && r.wake != Wake::Shutdown; r = rx.recv()) {
          }
          // The personal drive's worker alone parks here; the team drive's stops at once.
          if (ns == personal) {
            std::unique_lock lock(stop_mu);
            stopping = true;
            // The test and this worker wait on the same condition variable for different flags,
            // hence notify_all.
            stop_cv.notify_all();
            stop_cv.wait(lock, [&] { return release; });
          }
          return Exit::Stopped;
        });
  };
  make();
  ASSERT_TRUE(manager->attach(0).ok());
  ASSERT_EQ(personal_runners.load(), 1);
  // set_drive() blocks until the runner has stopped, so it runs on another thread while the test
  // attaches.
  auto off = std::async(std::launch::async,
                        [&] { return manager->set_drive(personal.to_string(), false, false, std::nullopt); });
  {
    std::unique_lock lock(stop_mu);
    // Once `stopping` is set the runner has had its shutdown but has not ended, which is the
    // window the attach must fall into.
    stop_cv.wait(lock, [&] { return stopping; });
  }
  // Skipping a drive that is being switched is not an error, so the attach still succeeds.
  EXPECT_TRUE(manager->attach(0).ok());
  EXPECT_EQ(personal_runners.load(), 1);
  {
    std::lock_guard lock(stop_mu);
    release = true;
  }
  stop_cv.notify_all();
  ASSERT_TRUE(off.get().ok());
  // The team drive's runner is untouched by the switch, and the personal drive did not get a new
  // one afterwards.
  EXPECT_EQ(manager->running(), std::vector<std::string>{seeded.team.to_string()});
  EXPECT_EQ(status_of(personal)->state, SyncState::NotSynced);
}

// A runner that reports while stop waits for it: the report takes the
// run-state lock, which stop does not hold, and is dropped as late.
TEST_F(Lifecycle, AReportDuringStopNeitherBlocksNorCounts) {
  set_up_before();
  std::atomic<int> reported{0};
  starters.runner = [&](RunnerConfig c, Store, HttpRemote, StatusSink sink, bool) {
    const NamespaceId ns = c.identity.namespace_id;
    return runner::spawn_threads(
        ns, Clock::system(), [](WakeSender, StopFlag, ChangeCursor) {},
        [&reported, sink, ns](WakeReceiver rx, StopFlag, ChangeCursor) {
          // Holding the report back until Shutdown puts it inside the time that stop() spends
          // waiting.
          for (Receive r = rx.recv(); r.got() && r.wake != Wake::Shutdown; r = rx.recv()) {
          }
          NamespaceStatus st;
          st.namespace_id = ns;
          st.state = SyncState::Syncing;
          sink(st);
          ++reported;
          return Exit::Stopped;
        });
  };
  make();
  ASSERT_TRUE(manager->attach(0).ok());
  ASSERT_EQ(manager->running().size(), 2u);
  manager->stop();
  // Both workers got past their sink before stop() returned, so stop() did wait for them and the
  // reports did not block.
  EXPECT_EQ(reported.load(), 2);
  EXPECT_TRUE(manager->status().namespaces.empty());
}

// A real runner whose block upload the gateway holds for minutes: stop pauses
// the limiter first, which ends the transfer, so it does not wait it out.
TEST_F(Lifecycle, StopDoesNotWaitForAHeldBlockUpload) {
  set_up_before();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  // Injected after the first sync is complete, so the delay meets the upload of the file written
  // next.
  service->inject(fake::Endpoint::PutBlock, fake::Fault::delayed(std::chrono::minutes(10)));
  write_file(root() / "Example Org" / "big.bin", std::string(1'000'000, 'x'));
  // The upload must have reached the gateway, or stop() would have no transfer to end.
  ASSERT_TRUE(signal.wait([&] { return service->counters().requests_to(fake::Endpoint::PutBlock) >= 1; }));
  auto stopping = std::async(std::launch::async, [&] { manager->stop(); });
  // The bound is far below the ten minutes of the delay, so a stop that waited the upload out
  // would fail here. The future's destructor would then still block until stop() returned.
  EXPECT_EQ(stopping.wait_for(60s), std::future_status::ready) << "stop waits for the held upload";
}

}  // namespace
}  // namespace drive::sync::testing

namespace drive::sync {
namespace {

using drive::testing::TempDir;

TEST(SyncManagerDeathTest, FailedStartOfTheAttachLoopIsFatal) {
  // The threadsafe style runs the test binary again for the child instead of carrying on from a
  // fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testing::Signal signal;
        testing::ThreadRecorder threads(signal);
        threads.refuse("sync-manager");
        Starters s;
        s.thread = threads.starter();
        TempDir dir;
        auto session = std::make_shared<testing::TestSession>("http://127.0.0.1:9", AccountId().to_string(),
                                                             DeviceId().to_string(), "t");
        auto m = SyncManager::create(std::make_shared<testing::RecordingApp>(signal), dir / "data", dir / "home",
                                     session, s);
        m->start();
      },
      "sync manager thread");
}

}  // namespace
}  // namespace drive::sync
