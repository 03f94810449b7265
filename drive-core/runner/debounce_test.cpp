/*
 * Checks the timing of debounce_local on a manual clock that the receiver's own waits move
 * forward, so elapsed times can be compared exactly. Most tests schedule sends on a Sim, take the
 * first wake with recv, then debounce and look at how it ended and when. The expected times rest
 * on a quiet time of one second and a window of five.
 */
#include "drive/runner/debounce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace drive::runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The runner's side in simulated time: scheduled senders fire as the
// receiver's waits move the clock.
struct Sim {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(/*auto_advance=*/true);
  // Declared after `clock`, which it is built from, and before `tx` and `rx`, which refer into it.
  std::pair<WakeSender, WakeReceiver> ends = wake_channel(clock);
  WakeSender& tx = ends.first;
  WakeReceiver& rx = ends.second;

  void send_at(milliseconds at, Wake w) {
    // `at` counts from the clock's start, not from now. The callback holds `this`, so the Sim must
    // stay in place until it has fired.
    clock->schedule(clock->start() + at, [this, w] { tx.send(w); });
  }
  milliseconds now() const { return std::chrono::duration_cast<milliseconds>(clock->elapsed()); }
};

TEST(LocalDebounce, BurstSettlesOneSecondAfterItsLastMessage) {
  Sim sim;
  for (int i = 0; i < 10; ++i) sim.send_at(milliseconds(200 * i), Wake::Local);
  Receive first = sim.rx.recv();
  ASSERT_EQ(first.wake, Wake::Local);
  Debounced d = debounce_local(sim.rx);
  EXPECT_EQ(d.end, DebounceEnd::Settled);
  // The last of the ten sends falls at 9 * 200 = 1800 ms, and the quiet second runs from there.
  EXPECT_EQ(sim.now(), milliseconds(1800 + 1000));
  EXPECT_EQ(sim.rx.try_recv().status, Received::Empty) << "the burst was absorbed";
}

TEST(LocalDebounce, EndlessStreamGivesOneWakeEveryFiveSeconds) {
  Sim sim;
  // One Wake::Local every 500 ms for 30 s.
  for (int i = 0; i < 60; ++i) sim.send_at(milliseconds(500 * i), Wake::Local);
  std::vector<milliseconds> starts, ends;
  for (int round = 0; round < 4; ++round) {
    Receive first = sim.rx.recv();
    ASSERT_EQ(first.wake, Wake::Local);
    starts.push_back(sim.now());
    ASSERT_EQ(debounce_local(sim.rx).end, DebounceEnd::Settled);
    ends.push_back(sim.now());
  }
  for (std::size_t round = 0; round < 4; ++round) {
    EXPECT_EQ(ends[round] - starts[round], seconds(5)) << "round " << round;
    // The message right after a window starts the next one.
    if (round > 0) {
      // The first window runs from 0 to 5000 ms and also absorbs the send due at 5000, so the next
      // round starts with the one at 5500.
      EXPECT_EQ(starts[round], ends[round - 1] + milliseconds(500));
    }
  }
}

TEST(LocalDebounce, LocalAndRemoteAreAbsorbedEveryOtherMessageInterrupts) {
  struct Case {
    Wake second;
    bool interrupts;
  };
  const Case cases[] = {
      {Wake::Local, false}, {Wake::Remote, false}, {Wake::Retry, true},
      {Wake::Pause, true},  {Wake::Resume, true},  {Wake::Shutdown, true},
  };
  for (const Case& c : cases) {
    Sim sim;
    sim.send_at(milliseconds(0), Wake::Local);
    sim.send_at(milliseconds(300), c.second);
    ASSERT_EQ(sim.rx.recv().wake, Wake::Local);
    Debounced d = debounce_local(sim.rx);
    if (c.interrupts) {
      EXPECT_EQ(d.end, DebounceEnd::Interrupted) << c.second;
      EXPECT_EQ(d.wake, c.second);
      EXPECT_EQ(sim.now(), milliseconds(300)) << "handled at once: " << c.second;
    } else {
      EXPECT_EQ(d.end, DebounceEnd::Settled) << c.second;
      // The absorbed wake at 300 ms starts the quiet second again: 300 + 1000.
      EXPECT_EQ(sim.now(), milliseconds(1300)) << c.second;
    }
  }
}

TEST(LocalDebounce, DisconnectionEndsIt) {
  Sim sim;
  // Held in an optional so that a scheduled callback can destroy the sender during the wait, which
  // disconnects the channel.
  std::optional<WakeSender> last(std::move(sim.tx));
  sim.clock->schedule(sim.clock->start() + milliseconds(0), [&last] { last->send(Wake::Local); });
  sim.clock->schedule(sim.clock->start() + milliseconds(400), [&last] { last.reset(); });
  ASSERT_EQ(sim.rx.recv().wake, Wake::Local);
  EXPECT_EQ(debounce_local(sim.rx).end, DebounceEnd::Disconnected);
  EXPECT_EQ(sim.now(), milliseconds(400));
}

TEST(LocalDebounce, WindowCountsFromTheFirstMessageTaken) {
  Sim sim;
  sim.clock->advance(seconds(4));
  // The first Wake::Local was taken 4.5 s ago: only half a second is left.
  Debounced d = debounce_local(sim.rx, sim.clock->now() - milliseconds(4500));
  EXPECT_EQ(d.end, DebounceEnd::Settled);
  // The window opened at 4000 - 4500 = -500 ms and so ends at 4500, before a quiet second from
  // 4000 would be over.
  EXPECT_EQ(sim.now(), milliseconds(4500));
}

}  // namespace
}  // namespace drive::runner
