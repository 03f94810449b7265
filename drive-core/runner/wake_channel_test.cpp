/*
 * Exercises the wake channel from both ends: order of delivery, disconnection seen by either side,
 * blocking receives and timed ones. Handle lifetimes drive many of the cases, so tests move or
 * reset handles on purpose to change the sender count. Threads cover real blocking, while a manual
 * clock stands in for waiting.
 */
#include "drive/runner/wake_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace drive {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(WakeChannel, DeliversInOrderWithoutBlockingTheSenders) {
  auto [tx, rx] = wake_channel();
  WakeSender other = tx;
  // Far more than any bounded queue would hold; nobody reads meanwhile.
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE((i % 2 == 0 ? tx : other).send(static_cast<Wake>(i % 6)));
  }
  for (int i = 0; i < 10000; ++i) {
    Receive r = rx.try_recv();
    ASSERT_TRUE(r.got());
    ASSERT_EQ(r.wake, static_cast<Wake>(i % 6)) << i;
  }
  EXPECT_EQ(rx.try_recv().status, Received::Empty);
}

TEST(WakeChannel, ReceiverSeesDisconnectionOnlyAfterTheQueueIsDrained) {
  auto [tx, rx] = wake_channel();
  // Moving tx leaves it uncounted, so first and second are the two handles that keep the channel
  // connected.
  std::optional<WakeSender> first(std::move(tx));
  std::optional<WakeSender> second(*first);
  first->send(Wake::Pause);
  first.reset();
  EXPECT_EQ(rx.try_recv().wake, Wake::Pause);
  EXPECT_EQ(rx.try_recv().status, Received::Empty) << "a clone still lives";
  second->send(Wake::Resume);
  second.reset();
  Receive r = rx.recv();
  ASSERT_TRUE(r.got());
  EXPECT_EQ(r.wake, Wake::Resume);
  EXPECT_EQ(rx.recv().status, Received::Disconnected);
  EXPECT_EQ(rx.try_recv().status, Received::Disconnected);
  // Returns without waiting ten seconds, since the disconnect is checked before the deadline.
  EXPECT_EQ(rx.recv_for(seconds(10)).status, Received::Disconnected);
}

TEST(WakeChannel, SendersSeeTheReceiverGone) {
  auto [tx, rx] = wake_channel();
  WakeSender clone = tx;
  EXPECT_TRUE(tx.send(Wake::Remote));
  {
    // The move empties rx; gone then marks the receiver as absent when the block ends.
    WakeReceiver gone = std::move(rx);
  }
  EXPECT_FALSE(tx.send(Wake::Remote));
  EXPECT_FALSE(clone.send(Wake::Shutdown));
  WakeSender later = clone;
  EXPECT_FALSE(later.send(Wake::Local));
}

TEST(WakeChannel, BlockedReceiverWakesForAMessageAndForTheLastSenderLeaving) {
  auto [tx, rx] = wake_channel();
  std::optional<WakeSender> sender(std::move(tx));
  std::thread t([&sender] {
    sender->send(Wake::Retry);
    sender.reset();
  });
  // Passes whichever thread runs first: a wake sent before this call is waiting in the queue, and
  // a later one ends the wait.
  Receive r = rx.recv();
  EXPECT_EQ(r.status, Received::Message);
  EXPECT_EQ(r.wake, Wake::Retry);
  EXPECT_EQ(rx.recv().status, Received::Disconnected);
  t.join();
}

TEST(WakeChannel, ConcurrentSendersLoseNothing) {
  auto [tx, rx] = wake_channel();
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> threads;
  {
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([sender = tx] {
        for (int i = 0; i < kEach; ++i) sender.send(i % 2 == 0 ? Wake::Local : Wake::Remote);
      });
    }
    // The original handle has to go too, or the count would stay at 1 and the draining loop below
    // would block forever.
    WakeSender drop = std::move(tx);
  }
  for (auto& t : threads) t.join();
  int locals = 0, remotes = 0;
  for (Receive r = rx.recv(); r.got(); r = rx.recv()) ++(r.wake == Wake::Local ? locals : remotes);
  // 4 threads send 2000 wakes each, alternating, which makes 4000 of either kind.
  EXPECT_EQ(locals, kThreads * kEach / 2);
  EXPECT_EQ(remotes, kThreads * kEach / 2);
}

TEST(WakeChannel, TimedReceiveRunsOnTheInjectedClock) {
  auto clock = std::make_shared<ManualClock>(/*auto_advance=*/true);
  auto [tx, rx] = wake_channel(clock);
  Receive r = rx.recv_for(seconds(1));
  EXPECT_EQ(r.status, Received::Timeout);
  EXPECT_EQ(clock->elapsed(), seconds(1));

  Instant t0 = clock->now();
  // The send falls at 300 ms, ahead of the 1 s timeout, so the receive must end there and leave
  // the clock at 300 ms.
  clock->schedule(t0 + milliseconds(300), [&tx = tx] { tx.send(Wake::Pause); });
  r = rx.recv_for(seconds(1));
  EXPECT_EQ(r.wake, Wake::Pause);
  EXPECT_EQ(clock->now() - t0, milliseconds(300));
}

TEST(WakeChannel, TimedReceiveEndsWhenAnotherThreadAdvancesTheClock) {
  auto clock = std::make_shared<ManualClock>();
  auto [tx, rx] = wake_channel(clock);
  Receive got;
  const Instant deadline = clock->start() + std::chrono::hours(1);
  std::thread waiter([&rx = rx, &got, deadline] { got = rx.recv_until(deadline); });
  // 59 + 1 minutes land exactly on the deadline, which counts as expired. If the waiter starts
  // only after both steps, it times out at once.
  clock->advance(std::chrono::minutes(59));
  clock->advance(std::chrono::minutes(1));
  waiter.join();
  EXPECT_EQ(got.status, Received::Timeout);
  EXPECT_TRUE(tx.send(Wake::Local));
}

}  // namespace
}  // namespace drive
