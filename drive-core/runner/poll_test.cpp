#include "drive/runner/poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "drive/core/http_error.h"
#include "drive/runner/loop_tables.h"

namespace drive::runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct PollRig {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(true);
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  ChangeCursor cursor = std::make_shared<SharedCursor>(5);
  std::pair<WakeSender, WakeReceiver> channel = wake_channel(clock);
  // Time since start and cursor of every poll.
  std::vector<std::pair<Duration, std::int64_t>> polls;

  void run(const std::function<Result<ChangeWait>(int call)>& answer, int calls) {
    ChangeWaiter waiter = [&](std::int64_t c) -> Result<ChangeWait> {
      polls.emplace_back(clock->elapsed(), c);
      const int n = static_cast<int>(polls.size());
      if (n >= calls) stop->store(true);
      return answer(n);
    };
    poll_loop(waiter, channel.first, stop, cursor, *clock);
  }
  int wakes() {
    int n = 0;
    while (channel.second.try_recv().got()) ++n;
    return n;
  }
  std::vector<long> gaps_ms() const {
    std::vector<long> out;
    for (std::size_t i = 1; i < polls.size(); ++i)
      out.push_back(std::chrono::duration_cast<milliseconds>(polls[i].first - polls[i - 1].first).count());
    return out;
  }
};

Error http(std::uint16_t status) {
  HttpError e;
  e.status = status;
  return Error::http(std::move(e));
}

TEST(PollThread, TransientFailuresBackOffAndNeverWake) {
  PollRig rig;
  rig.run([](int) -> Result<ChangeWait> { return Error::offline("down"); }, 9);
  EXPECT_EQ(rig.gaps_ms(), (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
  EXPECT_EQ(rig.wakes(), 0);
}

TEST(PollThread, OtherFailuresWakeTheRunnerAndSleepThirtySeconds) {
  PollRig rig;
  // 507 is not transient; a success in between resets the back-off.
  rig.run([](int n) -> Result<ChangeWait> {
    if (n == 3) return ChangeWait{5, false};
    return n == 1 || n == 4 ? Result<ChangeWait>(http(507)) : Result<ChangeWait>(http(503));
  }, 6);
  EXPECT_EQ(rig.gaps_ms(), (std::vector<long>{30000, 2000, 50, 30000, 2000}));
  EXPECT_EQ(rig.wakes(), 2);
}

// A quiet answer the service held is followed by the next poll at once;
// only one given at once is paced.
TEST(PollThread, AHeldQuietAnswerPollsAgainAtOnce) {
  PollRig rig;
  rig.run([&](int n) -> Result<ChangeWait> {
    if (n % 2 == 1) rig.clock->advance(seconds(60));
    return ChangeWait{5, false};
  }, 5);
  EXPECT_EQ(rig.gaps_ms(), (std::vector<long>{60000, 50, 60000, 50}));
  EXPECT_EQ(rig.wakes(), 0);
}

TEST(PollThread, AChangeWakesOnceUntilTheCursorMoves) {
  PollRig rig;
  rig.clock->schedule(rig.clock->now() + seconds(7), [&] { rig.cursor->store(9); });
  rig.run([](int n) -> Result<ChangeWait> { return ChangeWait{100, n == 1}; }, 2);
  ASSERT_EQ(rig.polls.size(), 2u);
  EXPECT_EQ(rig.polls[0].second, 5);
  EXPECT_EQ(rig.polls[1].second, 9);
  EXPECT_GE(rig.polls[1].first, seconds(7));
  EXPECT_EQ(rig.wakes(), 1);
}

// A pull that found only this device's own changes leaves the cursor where
// the poll saw it; its end lets the thread poll again all the same. A pull
// that began before the answer does not count, and without any pull the
// thread polls again after the longest back-off.
TEST(PollThread, AChangeWaitsForAPullThatBeganAfterIt) {
  PollRig rig;
  const std::uint64_t early = rig.cursor->pull_started();
  rig.clock->schedule(rig.clock->now() + seconds(2), [&] { rig.cursor->pull_ended(early); });
  rig.clock->schedule(rig.clock->now() + seconds(5), [&] { rig.cursor->pull_ended(rig.cursor->pull_started()); });
  rig.run([](int n) -> Result<ChangeWait> { return ChangeWait{100, n <= 2}; }, 3);
  ASSERT_EQ(rig.polls.size(), 3u);
  EXPECT_EQ(rig.polls[1].second, 5);
  EXPECT_GE(rig.polls[1].first, seconds(5));
  EXPECT_LT(rig.polls[1].first, seconds(6));
  EXPECT_GE(rig.polls[2].first - rig.polls[1].first, kMaxBackoff);
  EXPECT_LT(rig.polls[2].first - rig.polls[1].first, kMaxBackoff + seconds(1));
  EXPECT_EQ(rig.wakes(), 2);
}

TEST(PollThread, WaitsForAFirstCursor) {
  PollRig rig;
  rig.cursor->store(-1);
  rig.clock->schedule(rig.clock->now() + milliseconds(1700), [&] { rig.cursor->store(3); });
  rig.run([](int) -> Result<ChangeWait> { return ChangeWait{3, false}; }, 1);
  ASSERT_EQ(rig.polls.size(), 1u);
  EXPECT_GE(rig.polls[0].first, milliseconds(1700));
  EXPECT_LE(rig.polls[0].first, milliseconds(2000));  // 500 ms steps
  EXPECT_EQ(rig.polls[0].second, 3);
}

TEST(PollThread, StopCutsASleepShortAndAGoneRunnerEndsIt) {
  PollRig rig;
  rig.clock->schedule(rig.clock->now() + milliseconds(600), [&] { rig.stop->store(true); });
  rig.run([](int) -> Result<ChangeWait> { return http(400); }, 100);
  EXPECT_EQ(rig.polls.size(), 1u);
  EXPECT_LE(rig.clock->elapsed(), milliseconds(750));

  PollRig gone;
  { auto dropped = std::move(gone.channel.second); }
  gone.run([](int) -> Result<ChangeWait> { return ChangeWait{6, true}; }, 100);
  EXPECT_EQ(gone.polls.size(), 1u);
}

}  // namespace
}  // namespace drive::runner
