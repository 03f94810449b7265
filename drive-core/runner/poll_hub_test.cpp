#include "drive/runner/poll_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive/runner/loop_tables.h"
#include "drive/testing/static_credentials.h"

namespace drive::runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What the hub did with its held exchanges, seen by the test.
struct HeldLog {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::uint64_t> started;
  std::vector<std::uint64_t> dropped;
  HeldExchanges::Ended to_end;
  bool woken = false;
  int instant_looks = 0;  // wait(0): the hub gathers answers due together
  std::vector<milliseconds> waits;  // every wait's time-out, in order
  // In order: "start <key>", and "wait" for each wait that may block.
  std::vector<std::string> trail;

  void until(const std::function<bool()>& done) {
    std::unique_lock lock(mu);
    cv.wait(lock, done);
  }
  // As `until`, for a step that never comes when the hub is at fault.
  bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, done);
  }
};

// Held exchanges that end only when the test ends them.
class ScriptedHeld : public HeldExchanges {
 public:
  explicit ScriptedHeld(std::shared_ptr<HeldLog> log) : log_(std::move(log)) {}
  void start(std::uint64_t key, Request) override {
    std::lock_guard lock(log_->mu);
    log_->started.push_back(key);
    log_->trail.push_back("start " + std::to_string(key));
    log_->cv.notify_all();
  }
  void drop(std::uint64_t key) override {
    std::lock_guard lock(log_->mu);
    log_->dropped.push_back(key);
    log_->cv.notify_all();
  }
  Ended wait(milliseconds timeout) override {
    std::unique_lock lock(log_->mu);
    log_->waits.push_back(timeout);
    if (timeout > milliseconds(0)) log_->trail.push_back("wait");
    log_->cv.notify_all();  // a test may wait for the hub to be waiting
    log_->cv.wait_for(lock, timeout, [this] { return !log_->to_end.empty() || log_->woken; });
    log_->woken = false;
    if (timeout == milliseconds(0)) ++log_->instant_looks;
    Ended out;
    out.swap(log_->to_end);
    log_->cv.notify_all();
    return out;
  }
  void wake() override {
    std::lock_guard lock(log_->mu);
    log_->woken = true;
    log_->cv.notify_all();
  }

 private:
  std::shared_ptr<HeldLog> log_;
};

class ScriptedTransport : public Transport {
 public:
  explicit ScriptedTransport(std::shared_ptr<HeldLog> log) : log_(std::move(log)) {}
  Result<Response> send(Request) override { return Error::offline("no plain exchanges here"); }
  std::unique_ptr<HeldExchanges> hold_many() override { return std::make_unique<ScriptedHeld>(log_); }

 private:
  std::shared_ptr<HeldLog> log_;
};

struct HubDrive {
  std::pair<WakeSender, WakeReceiver> channel;
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  ChangeCursor cursor = std::make_shared<SharedCursor>(5);
  std::shared_ptr<Cancel> ended = std::make_shared<Cancel>();

  explicit HubDrive(const std::shared_ptr<Clock>& clock) : channel(wake_channel(clock)) {}
  void join(PollHub& hub, const HttpRemote& remote, const NamespaceId& ns) {
    hub.add(remote, ns, channel.first, stop, cursor, ended);
  }
};

enum class Interrupt { NewDrive, DriveEnds, HubEnds };

// A hub over scripted held exchanges on a clock that stands still, with two
// drives whose first polls have gone out.
struct HubRig {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<HeldLog> log = std::make_shared<HeldLog>();
  HttpRemote remote = HttpRemote::with_transport("http://127.0.0.1:1", std::make_shared<ScriptedTransport>(log),
                                                 std::make_shared<drive::testing::StaticCredentials>("t"));
  NamespaceId ns = NamespaceId::generate();
  std::shared_ptr<PollHub> hub = PollHub::start(remote, clock);
  HubDrive a{clock}, b{clock};
  std::uint64_t key_a = 0, key_b = 0;

  HubRig() {
    if (hub == nullptr) throw std::runtime_error("the hub did not start");
    a.join(*hub, remote, ns);
    b.join(*hub, remote, ns);
    log->until([&] { return log->started.size() == 2; });
    key_a = log->started[0];
    key_b = log->started[1];
  }
};

// Two drives' quiet answers are due on the same beat; the first is in, so
// the hub waits for the second, which never comes while the clock stands
// still. A new drive, a drive's end and the hub's end each cut that wait
// short instead of waiting out the beat.
TEST(PollHub, AWakeEndsTheWaitForAnswersDueTogether) {
  for (Interrupt interrupt : {Interrupt::NewDrive, Interrupt::DriveEnds, Interrupt::HubEnds}) {
    SCOPED_TRACE(static_cast<int>(interrupt));
    HubRig rig;
    auto& clock = rig.clock;
    auto& log = rig.log;
    auto& hub = rig.hub;
    HubDrive c(clock);

    // Both asked for the beat 60 s on; just before it, the first answers.
    clock->advance(milliseconds(59'500));
    {
      std::lock_guard lock(log->mu);
      log->to_end.emplace_back(rig.key_a, Response{200, R"({"cursor":5,"changed":false})"});
      log->cv.notify_all();
    }
    ASSERT_TRUE(log->within(seconds(30), [&] { return log->instant_looks >= 1; }));

    switch (interrupt) {
      case Interrupt::NewDrive:
        c.join(*hub, rig.remote, rig.ns);
        // The new drive's poll goes out, and the first drive asks again.
        log->until([&] { return log->started.size() >= 4; });
        EXPECT_EQ(std::count(log->started.begin(), log->started.end(), rig.key_a), 2);
        hub.reset();
        break;
      case Interrupt::DriveEnds:
        rig.b.stop->store(true);
        rig.b.ended->fire();
        log->until([&] { return std::count(log->dropped.begin(), log->dropped.end(), rig.key_b) == 1; });
        hub.reset();
        break;
      case Interrupt::HubEnds:
        hub.reset();  // returns once the hub's thread has ended
        break;
    }
    // The clock never reached the beat: no answer of the second drive was
    // awaited to its due time.
    EXPECT_LT(clock->elapsed(), seconds(60));
  }
}

// Near the beat, the socket of one answer becomes readable before any
// exchange has ended (an answer's head ahead of its body). The hub does not
// go back to waiting on the sockets, to be woken again for each piece and
// each drive: it looks once, sleeps until the answers are due, and reads
// them all on one wake-up, then asks again for every drive together.
TEST(PollHub, AnAnswerBegunNearTheBeatIsReadWithTheOthersOnOneWakeUp) {
  HubRig rig;
  auto& clock = rig.clock;
  auto& log = rig.log;

  clock->advance(milliseconds(59'900));
  {
    std::lock_guard lock(log->mu);
    log->woken = true;  // readable, nothing ended yet
    log->cv.notify_all();
  }
  ASSERT_TRUE(log->within(seconds(30), [&] { return log->instant_looks >= 1; }));

  // Both answers come in while the hub sleeps towards their due time.
  {
    std::lock_guard lock(log->mu);
    log->to_end.emplace_back(rig.key_a, Response{200, R"({"cursor":5,"changed":false})"});
    log->to_end.emplace_back(rig.key_b, Response{200, R"({"cursor":5,"changed":false})"});
    EXPECT_EQ(log->started.size(), 2u);
    log->cv.notify_all();
  }
  clock->advance(milliseconds(100) + kPollGather);
  ASSERT_TRUE(log->within(seconds(30), [&] { return log->started.size() == 4; }));
  {
    std::lock_guard lock(log->mu);
    EXPECT_EQ(std::count(log->started.begin(), log->started.end(), rig.key_a), 2);
    EXPECT_EQ(std::count(log->started.begin(), log->started.end(), rig.key_b), 2);
  }
  rig.hub.reset();
}

// On a loaded machine the answers due on one beat come in over a while:
// here the second 200 ms after the first. The hub reads both on one
// wake-up and asks again for both together, rather than once per answer.
TEST(PollHub, AnswersDueTogetherThatComeInLateAreReadOnOneWakeUp) {
  HubRig rig;
  auto& clock = rig.clock;
  auto& log = rig.log;
  const Instant beat = clock->start() + seconds(kPollSeconds);

  clock->advance_to(beat);
  {
    std::lock_guard lock(log->mu);
    log->to_end.emplace_back(rig.key_a, Response{200, R"({"cursor":5,"changed":false})"});
    log->cv.notify_all();
  }
  ASSERT_TRUE(log->within(seconds(30), [&] { return log->instant_looks >= 1; }));
  clock->advance_to(beat + milliseconds(200));
  // A hub that gave up gathering by now asks again for the first drive at
  // once; one that still gathers asks nothing until the clock moves on.
  EXPECT_FALSE(log->within(seconds(2), [&] { return log->started.size() > 2; }))
      << "the hub stopped gathering before the second answer came";
  {
    std::lock_guard lock(log->mu);
    log->to_end.emplace_back(rig.key_b, Response{200, R"({"cursor":5,"changed":false})"});
    log->cv.notify_all();
  }
  clock->advance_to(beat + kPollGather + milliseconds(1));
  ASSERT_TRUE(log->within(seconds(30), [&] { return log->started.size() == 4; }));
  {
    std::lock_guard lock(log->mu);
    auto last_start = [&](std::uint64_t key) {
      const auto it = std::find(log->trail.rbegin(), log->trail.rend(), "start " + std::to_string(key));
      return log->trail.rend() - it - 1;
    };
    const auto a = last_start(rig.key_a);
    const auto b = last_start(rig.key_b);
    const auto from = log->trail.begin() + std::min(a, b);
    const auto to = log->trail.begin() + std::max(a, b);
    EXPECT_EQ(std::count(from, to, std::string("wait")), 0) << "the hub woke again between the two answers";
  }
  rig.hub.reset();
}

// After a "changed" answer the hub polls that drive again only once the
// runner has pulled. It does not look again and again meanwhile: it sleeps
// (here up to the longest back-off) and the runner's ended pull wakes it.
TEST(PollHub, AfterAChangeTheRunnersEndedPullWakesTheHubToPollAgain) {
  HubRig rig;
  auto& log = rig.log;
  {
    std::lock_guard lock(log->mu);
    log->to_end.emplace_back(rig.key_a, Response{200, R"({"cursor":6,"changed":true})"});
    log->cv.notify_all();
  }
  const Receive woke = rig.a.channel.second.recv();
  ASSERT_TRUE(woke.got());
  ASSERT_EQ(woke.wake, Wake::Remote);
  std::size_t before = 0;
  {
    std::lock_guard lock(log->mu);
    before = log->waits.size();
  }
  // The pause after a change is over; the runner has not pulled yet.
  rig.clock->advance(kPollAfterChange);
  ASSERT_TRUE(log->within(seconds(30), [&] {
    return std::any_of(log->waits.begin() + static_cast<std::ptrdiff_t>(before), log->waits.end(),
                       [](milliseconds w) { return w >= seconds(30); });
  })) << "the hub kept looking instead of sleeping";
  EXPECT_EQ(std::count(log->started.begin(), log->started.end(), rig.key_a), 1);

  const std::uint64_t ticket = rig.a.cursor->pull_started();
  rig.a.cursor->store(6);
  rig.a.cursor->pull_ended(ticket);
  EXPECT_TRUE(log->within(seconds(30), [&] { return std::count(log->started.begin(), log->started.end(), rig.key_a) == 2; }));
  rig.hub.reset();
}

}  // namespace
}  // namespace drive::runner
