// Streaming workers in the run state are woken, kept and stopped like the
// runners beside them.
#include "desktop/sync/sync_rig.h"
#include "sync/sync_test_access.h"

namespace drive::sync::testing {
namespace {

class StreamingWorkers : public SyncRig {
 protected:
  // What one worker received, until Wake::Shutdown ended it.
  struct Seen {
    std::mutex mu;
    std::vector<Wake> got;
    bool ended = false;
  };

  StreamHandle spawn(const NamespaceId& ns, const std::shared_ptr<Seen>& seen) {
    auto handle = runner::spawn_stream(
        ns, Clock::system(),
        [seen](WakeReceiver rx, StopFlag) {
          for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
            std::lock_guard lock(seen->mu);
            seen->got.push_back(r.wake);
            if (r.wake == Wake::Shutdown) break;
          }
          std::lock_guard lock(seen->mu);
          seen->ended = true;
        },
        threads.starter());
    EXPECT_TRUE(handle.ok());
    return std::move(handle).value();
  }
};

TEST_F(StreamingWorkers, AreWokenKeptByAttachAndStoppedWithTheirDrive) {
  set_up_before();
  make();
  SyncManagerTestAccess access(*manager);
  const std::string personal = seeded.personal.to_string();
  const std::string team = seeded.team.to_string();
  auto first = std::make_shared<Seen>();
  access.add_streaming(personal, spawn(seeded.personal, first));

  // A worker counts as running: retry only wakes it, no attach loop starts.
  manager->retry();
  EXPECT_EQ(threads.started("sync-manager"), 0);
  // An attach leaves a drive with a live worker alone.
  ASSERT_TRUE(manager->attach(0).ok());
  EXPECT_EQ(manager->running(), std::vector<std::string>{team});
  manager->set_paused(true);
  manager->set_paused(false);

  manager->stop_runner(personal);
  EXPECT_FALSE(access.streaming(personal));
  {
    std::lock_guard lock(first->mu);
    EXPECT_TRUE(first->ended) << "stop_runner waits for the worker";
    EXPECT_EQ(first->got, (std::vector<Wake>{Wake::Confirm, Wake::Pause, Wake::Resume, Wake::Shutdown}));
  }
  EXPECT_EQ(manager->running(), std::vector<std::string>{team}) << "the other drive's runner stays";

  auto second = std::make_shared<Seen>();
  access.add_streaming(personal, spawn(seeded.personal, second));
  manager->stop(SyncReason::AccountSuspended);
  EXPECT_FALSE(access.streaming(personal));
  EXPECT_TRUE(manager->running().empty());
  std::lock_guard lock(second->mu);
  EXPECT_TRUE(second->ended) << "stop waits for every worker";
  EXPECT_EQ(second->got, std::vector<Wake>{Wake::Shutdown});
}

}  // namespace
}  // namespace drive::sync::testing
