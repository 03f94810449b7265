/*
 * Exercises the handles of the runner and the streaming worker on real threads: starting, waking,
 * stopping, dropping, and ending by return, by exception or by a failed start. Thread bodies
 * report back through atomics, promises or locked lists, and the tests poll these with a bounded
 * wait where no call has joined the thread. The order under test is that the stop flag is set
 * first, then Wake::Shutdown arrives behind the messages already queued, and only then does the
 * body end.
 */
#include "drive/runner/runner_handle.h"
#include "drive/runner/stream_handle.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace drive {
namespace {

using namespace std::chrono_literals;

// Bounded wait for a condition set by another thread.
template <class F>
bool eventually(F&& done) {
  // At 1 ms a round this waits at least ten seconds before giving up.
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One more look, because the condition may have come true during the last sleep.
  return done();
}

// Asks the kernel rather than the code under test. The buffer starts zeroed, so a failed call
// gives an empty name.
std::string own_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// A poll body that idles until the stop flag is set, then notes it ended.
struct PollProbe {
  // Shared ownership, because the poll thread can outlive the test's locals: the body holds its
  // own copies of both pointers.
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> send_failed = std::make_shared<std::atomic<bool>>(false);

  auto body() const {
    return [ended = ended, send_failed = send_failed](WakeSender tx, StopFlag stop, ChangeCursor) {
      while (!stop->load()) std::this_thread::sleep_for(1ms);
      // The send result is stored before ended, so a test that has seen ended set can read
      // send_failed as final.
      if (!tx.send(Wake::Remote)) send_failed->store(true);
      ended->store(true);
    };
  }
};

// A runner body that handles messages until Wake::Shutdown.
Exit until_stop(WakeReceiver rx, StopFlag, ChangeCursor) {
  // The loop also ends when recv() gives no message, so a closed channel counts as a stop too.
  for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
    if (r.wake == Wake::Shutdown) return Exit::Stopped;
  }
  return Exit::Stopped;
}

TEST(ThreadNames, LongNamesKeepThePrefixAndTheIdsTail) {
  const std::string id = "0190a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";
  struct Case {
    std::string prefix, id, expected;
  };
  // The expected names have at most 15 characters. The prefix is kept and the id's tail fills the
  // rest: "sync-" takes 5 and leaves 10 for "2d3e4f5a6b", while "sync-poll-" takes 10 and leaves 5
  // for "f5a6b". Without an id, a 15 character prefix such as "provider-signal" stays whole and a
  // longer one is cut at its end.
  const Case cases[] = {
      {"sync-", id, "sync-2d3e4f5a6b"},
      {"sync-poll-", id, "sync-poll-f5a6b"},
      {"stream-", id, "stream-3e4f5a6b"},
      {"overlay-relay", "", "overlay-relay"},
      {"provider-signal", "", "provider-signal"},
      {"a-very-long-thread-name", "", "a-very-long-thr"},
  };
  for (const Case& c : cases) {
    std::string got = kernel_name(c.prefix, c.id);
    EXPECT_EQ(got, c.expected) << c.prefix << c.id;
    EXPECT_LE(got.size(), kThreadNameMax);
  }
}

TEST(RunnerHandle, StopReturnsTheExitAndNamesBothThreads) {
  const NamespaceId ns;
  // Guards names, which the poll and runner threads both append to.
  std::mutex mu;
  std::vector<std::string> names;
  std::atomic<std::int64_t> seen_cursor{0};
  PollProbe probe;
  auto poll = [&mu, &names, inner = probe.body()](WakeSender tx, StopFlag stop, ChangeCursor cursor) {
    {
      std::lock_guard lock(mu);
      names.push_back(own_thread_name());
    }
    inner(std::move(tx), std::move(stop), std::move(cursor));
  };
  auto run = [&mu, &names, &seen_cursor](WakeReceiver rx, StopFlag stop, ChangeCursor cursor) {
    {
      std::lock_guard lock(mu);
      names.push_back(own_thread_name());
    }
    seen_cursor = cursor->load();
    return until_stop(std::move(rx), std::move(stop), std::move(cursor));
  };
  auto handle = runner::spawn_threads(ns, Clock::system(), poll, run);
  ASSERT_TRUE(handle.ok()) << handle.error();
  // Holds without a race, since the runner blocks in recv() until a Shutdown comes.
  EXPECT_FALSE(handle->is_finished());
  EXPECT_FALSE(handle->stop_flag()->load());

  // The call is rvalue-qualified, yet the handle is read again below: its finished state and stop
  // flag must still answer after a stop.
  EXPECT_EQ(std::move(*handle).stop(), Exit::Stopped);
  EXPECT_TRUE(handle->is_finished());
  EXPECT_TRUE(handle->stop_flag()->load());
  // Neither body writes the cursor, so the runner sees the value it starts with.
  EXPECT_EQ(seen_cursor.load(), -1);
  // The poll body records its name before it idles, so once ended is set both names are in the
  // list and the size check cannot come too early.
  ASSERT_TRUE(eventually([&] { return probe.ended->load(); })) << "the poll thread ends on the stop flag";

  std::lock_guard lock(mu);
  const std::string id = ns.to_string();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), kernel_name("sync-", id)), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), kernel_name("sync-poll-", id)), names.end());
}

TEST(RunnerHandle, RunnerThatEndsByItselfIsFinishedAndStopGivesItsExit) {
  PollProbe probe;
  auto handle = runner::spawn_threads(NamespaceId(), Clock::system(), probe.body(),
                                      [](WakeReceiver, StopFlag, ChangeCursor) { return Exit::Removed; });
  ASSERT_TRUE(handle.ok());
  // Waking must wait for this: while the body still runs, its receiver may be alive and a send
  // could succeed.
  ASSERT_TRUE(eventually([&] { return handle->is_finished(); }));
  EXPECT_FALSE(handle->wake(Wake::Retry)) << "nobody receives any more";
  EXPECT_FALSE(handle->sender().send(Wake::Retry));
  // The exit outlives the thread that produced it, so a late stop still returns Removed.
  EXPECT_EQ(std::move(*handle).stop(), Exit::Removed);
  EXPECT_TRUE(eventually([&] { return probe.ended->load(); }));
}

TEST(RunnerHandle, RunnerThatThrowsIsFinishedAndStopGivesNothing) {
  PollProbe probe;
  auto handle = runner::spawn_threads(NamespaceId(), Clock::system(), probe.body(),
                                      [](WakeReceiver rx, StopFlag, ChangeCursor) -> Exit {
                                        // Blocks until the test's wake, so the receiver is still
                                        // there when wake() is expected to return true. Throwing
                                        // at once could lose that race.
                                        rx.recv();
                                        throw std::runtime_error("engine is open while running");
                                      });
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(handle->wake(Wake::Remote));
  ASSERT_TRUE(eventually([&] { return handle->is_finished(); }));
  // A throwing body leaves no exit to report. The exception must also be caught on its own thread,
  // since one escaping there would terminate the process.
  EXPECT_EQ(std::move(*handle).stop(), std::nullopt);
  EXPECT_TRUE(eventually([&] { return probe.ended->load(); }));
}

TEST(RunnerHandle, DropReturnsAtOnceAndTheRunnerStopsOnItsOwn) {
  std::promise<std::pair<Wake, bool>> seen;
  auto seen_future = seen.get_future();
  // Keeps the runner alive past the drop. A drop that joined would never reach the set_value()
  // below, and the test would hang.
  std::promise<void> release;
  auto released = release.get_future().share();
  PollProbe probe;
  {
    auto handle = runner::spawn_threads(
        NamespaceId(), Clock::system(), probe.body(),
        [&seen, released](WakeReceiver rx, StopFlag stop, ChangeCursor) {
          // Handle everything queued: Pause, Resume, then the drop's Stop.
          std::vector<Wake> got;
          for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
            got.push_back(r.wake);
            if (r.wake == Wake::Shutdown) break;
          }
          bool ordered = got == std::vector<Wake>{Wake::Pause, Wake::Resume, Wake::Shutdown};
          // The flag is read after Shutdown was received, so true here shows it was set no later
          // than that message.
          seen.set_value({got.back(), ordered && stop->load()});
          released.wait();
          return Exit::Stopped;
        });
    ASSERT_TRUE(handle.ok());
    handle->wake(Wake::Pause);
    // A second sender feeds the same queue, so its Resume must land between the handle's Pause and
    // the drop's Shutdown.
    WakeSender extra = handle->sender();
    extra.send(Wake::Resume);
  }  // dropped here, without waiting for the runner
  ASSERT_EQ(seen_future.wait_for(10s), std::future_status::ready);
  auto [last, ordered_and_flagged] = seen_future.get();
  EXPECT_EQ(last, Wake::Shutdown);
  EXPECT_TRUE(ordered_and_flagged) << "messages in order, and the flag set before Wake::Shutdown";
  release.set_value();
  EXPECT_TRUE(eventually([&] { return probe.ended->load(); }));
}

TEST(RunnerHandle, HalfFailedSpawnSetsTheStopFlagAndReportsTheFailure) {
  struct Case {
    int fail_at;  // 1: the poll thread, 2: the runner thread
  };
  for (Case c : {Case{1}, Case{2}}) {
    int calls = 0;
    std::vector<std::string> asked;
    // Stands in for the real starter and fails on the chosen call. With fail_at 2, the first call
    // really starts the poll thread and the second returns the error, so asked holds two names.
    ThreadStarter starter = [&](const std::string& name, ThreadBody body) -> Result<std::thread> {
      asked.push_back(name);
      if (++calls == c.fail_at) return Error::io(11, "cannot start thread " + name + ": Resource temporarily unavailable");
      return start_thread(name, std::move(body));
    };
    PollProbe probe;
    std::atomic<bool> runner_ran{false};
    auto handle = runner::spawn_threads(NamespaceId(), Clock::system(), probe.body(),
                                        [&runner_ran](WakeReceiver, StopFlag, ChangeCursor) {
                                          runner_ran = true;
                                          return Exit::Stopped;
                                        },
                                        starter);
    ASSERT_FALSE(handle.ok()) << c.fail_at;
    EXPECT_TRUE(handle.error().is(ErrorKind::Io));
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(c.fail_at)) << "poll thread first, then the runner";
    // The runner body must not run in either case, even when the poll thread did start.
    EXPECT_FALSE(runner_ran.load());
    if (c.fail_at == 2) {
      // The poll thread already runs: it must see the flag and end.
      EXPECT_TRUE(eventually([&] { return probe.ended->load(); }));
      EXPECT_TRUE(probe.send_failed->load()) << "the channel's receiver was released";
    } else {
      // With fail_at 1 the starter returned before starting anything, so the poll body never ran.
      EXPECT_FALSE(probe.ended->load());
    }
  }
}

// The streaming worker's handle keeps the runner's stop rule: the flag is
// set before Wake::Shutdown arrives, stop waits for the thread, and the
// drop stops without waiting.
TEST(StreamHandle, StopSetsTheFlagFirstAndWaitsForTheWorker) {
  const NamespaceId ns;
  std::string name;
  std::vector<Wake> got;
  // Written by the worker without synchronisation, like name and got, so these may be read only
  // after stop() has joined it.
  bool flagged_at_shutdown = false;
  auto handle = runner::spawn_stream(ns, Clock::system(), [&](WakeReceiver rx, StopFlag stop) {
    name = own_thread_name();
    for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
      got.push_back(r.wake);
      if (r.wake == Wake::Shutdown) {
        flagged_at_shutdown = stop->load();
        break;
      }
    }
    std::this_thread::sleep_for(20ms);  // still working when stop() waits
  });
  ASSERT_TRUE(handle.ok()) << handle.error();
  EXPECT_TRUE(handle->wake(Wake::Pause));
  EXPECT_TRUE(handle->sender().send(Wake::Resume));
  // The worker leaves its loop only on Shutdown or a closed channel, and neither has happened yet.
  EXPECT_FALSE(handle->is_finished());
  std::move(*handle).stop();
  // Read without a lock: stop() returned only after the worker ended.
  EXPECT_EQ(got, (std::vector<Wake>{Wake::Pause, Wake::Resume, Wake::Shutdown}));
  EXPECT_TRUE(flagged_at_shutdown);
  EXPECT_EQ(name, kernel_name("stream-", ns.to_string()));
  EXPECT_TRUE(handle->is_finished());
  EXPECT_FALSE(handle->wake(Wake::Retry));
}

TEST(StreamHandle, WorkerThatThrowsIsFinishedAndStopStillReturns) {
  auto handle = runner::spawn_stream(NamespaceId(), Clock::system(), [](WakeReceiver, StopFlag) {
    throw std::runtime_error("streaming database is gone");
  });
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(eventually([&] { return handle->is_finished(); }));
  EXPECT_FALSE(handle->wake(Wake::Remote)) << "nobody receives any more";
  // Stopping a worker that has already ended must return rather than wait for a reply to Shutdown.
  std::move(*handle).stop();
}

TEST(StreamHandle, DropReturnsAtOnceAndTheWorkerEndsOnItsOwn) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Held by value in the worker, which is not joined and may still store into these after the test
  // returns.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto flag_seen = std::make_shared<std::atomic<bool>>(false);
  {
    auto handle = runner::spawn_stream(NamespaceId(), Clock::system(),
                                       [released, ended, flag_seen](WakeReceiver rx, StopFlag stop) {
                                         for (Receive r = rx.recv(); r.got() && r.wake != Wake::Shutdown;
                                              r = rx.recv()) {
                                         }
                                         // Recorded before the wait and before ended, so the final
                                         // check can read it once ended is seen.
                                         flag_seen->store(stop->load());
                                         released.wait();
                                         ended->store(true);
                                       });
    ASSERT_TRUE(handle.ok());
  }  // dropped while the worker is held: must not wait for it
  // The worker cannot pass its wait until release is set below, so this is false however the
  // threads are scheduled.
  EXPECT_FALSE(ended->load());
  release.set_value();
  EXPECT_TRUE(eventually([&] { return ended->load(); }));
  EXPECT_TRUE(flag_seen->load());
}

TEST(StreamHandle, FailedStartIsAnIoErrorAndRunsNothing) {
  std::atomic<bool> ran{false};
  // Drops the body without calling it, so ran could change only if the spawn ran the worker some
  // other way.
  ThreadStarter refuse = [](const std::string& name, ThreadBody) -> Result<std::thread> {
    return Error::io(11, "cannot start thread " + name + ": Resource temporarily unavailable");
  };
  auto handle = runner::spawn_stream(NamespaceId(), Clock::system(), [&ran](WakeReceiver, StopFlag) { ran = true; },
                                     refuse);
  ASSERT_FALSE(handle.ok());
  EXPECT_TRUE(handle.error().is(ErrorKind::Io));
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace drive
