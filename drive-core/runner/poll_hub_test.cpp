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

// Held exchanges that end only when the test ends them; a wait's time-out
// runs on the test's clock.
class ScriptedHeld : public HeldExchanges {
 public:
  ScriptedHeld(std::shared_ptr<HeldLog> log, std::shared_ptr<ManualClock> clock)
      : log_(std::move(log)), clock_(std::move(clock)) {}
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
    const Instant until = clock_->now() + timeout;
    while (log_->to_end.empty() && !log_->woken && clock_->now() < until) clock_->wait_until(log_->cv, lock, until);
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
  std::shared_ptr<ManualClock> clock_;
};

class ScriptedTransport : public Transport {
 public:
  ScriptedTransport(std::shared_ptr<HeldLog> log, std::shared_ptr<ManualClock> clock)
      : log_(std::move(log)), clock_(std::move(clock)) {}
  Result<Response> send(Request) override { return Error::offline("no plain exchanges here"); }
  std::unique_ptr<HeldExchanges> hold_many() override { return std::make_unique<ScriptedHeld>(log_, clock_); }

 private:
  std::shared_ptr<HeldLog> log_;
  std::shared_ptr<ManualClock> clock_;
};

// The hub's clock: the test's, with each sleep of the hub's own (not on
// the held exchanges) put in the trail as "sleep".
class TrailClock final : public Clock {
 public:
  TrailClock(std::shared_ptr<ManualClock> clock, std::shared_ptr<HeldLog> log)
      : clock_(std::move(clock)), log_(std::move(log)) {}
  Instant now() const override { return clock_->now(); }
  std::int64_t wall_ms() const override { return clock_->wall_ms(); }
  void sleep_for(Duration d) override { clock_->sleep_for(d); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
    {
      // A sleep looks at the clock again and again: one entry per deadline.
      std::lock_guard trail(log_->mu);
      if (deadline != last_) log_->trail.push_back("sleep");
      last_ = deadline;
      log_->cv.notify_all();
    }
    clock_->wait_until(cv, lock, deadline);
  }

 private:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<HeldLog> log_;
  Instant last_{};  // under log_->mu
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
  HttpRemote remote = HttpRemote::with_transport("http://127.0.0.1:1",
                                                 std::make_shared<ScriptedTransport>(log, clock),
                                                 std::make_shared<drive::testing::StaticCredentials>("t"));
  NamespaceId ns = NamespaceId::generate();
  std::shared_ptr<PollHub> hub = PollHub::start(remote, std::make_shared<TrailClock>(clock, log));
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

  // The service answers the poll under `key`.
  void answer(std::uint64_t key, bool changed) {
    std::lock_guard lock(log->mu);
    log->to_end.emplace_back(key, Response{200, changed ? R"({"cursor":6,"changed":true})"
                                                        : R"({"cursor":5,"changed":false})"});
    log->cv.notify_all();
  }
  std::size_t trail_size() {
    std::lock_guard lock(log->mu);
    return log->trail.size();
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

// Four drives asked 0, 0, 100 and 300 ms apart, so their quiet answers are
// due spread over 300 ms, then on the next beats they come in over a while
// after their due time. Each beat the hub sleeps at most twice (woken by the
// first answer, then once to gather the rest), reads them all together and
// asks again for every drive together, however the answers are spread.
TEST(PollHub, QuietAnswersSpreadOverABeatCostTwoSleepsEachBeat) {
  HubRig rig;
  auto& clock = rig.clock;
  auto& log = rig.log;
  const Instant t0 = clock->start();
  HubDrive c(clock), d(clock);
  clock->advance_to(t0 + milliseconds(100));
  c.join(*rig.hub, rig.remote, rig.ns);
  log->until([&] { return log->started.size() == 3; });
  clock->advance_to(t0 + milliseconds(300));
  d.join(*rig.hub, rig.remote, rig.ns);
  log->until([&] { return log->started.size() == 4; });
  // In the trail, just after the last ask so far.
  auto after_last_ask = [&] {
    const auto it = std::find_if(log->trail.rbegin(), log->trail.rend(),
                                 [](const std::string& t) { return t.rfind("start", 0) == 0; });
    return static_cast<std::ptrdiff_t>(log->trail.rend() - it);
  };
  std::vector<std::uint64_t> keys;
  std::ptrdiff_t beat_began = 0;
  {
    std::lock_guard lock(log->mu);
    keys = log->started;
    beat_began = after_last_ask();
  }

  struct Beat {
    Instant due;                       // the last answer's due time
    std::vector<milliseconds> comes;   // each drive's answer, after `first`
    Instant first;
  };
  const Instant read1 = t0 + milliseconds(300) + seconds(kPollSeconds) + kPollGather;
  const Instant due2 = read1 + seconds(kPollSeconds);
  const Instant due3 = due2 + kPollGather + seconds(kPollSeconds);
  const std::vector<Beat> beats = {
      {t0 + milliseconds(300) + seconds(kPollSeconds), {milliseconds(0), milliseconds(0), milliseconds(100),
                                                        milliseconds(300)}, t0 + seconds(kPollSeconds)},
      {due2, {milliseconds(0), milliseconds(250), milliseconds(40), milliseconds(120)}, due2},
      {due3, {milliseconds(0), milliseconds(10), milliseconds(20), milliseconds(290)}, due3},
  };
  std::size_t asked = 4;
  for (std::size_t i = 0; i < beats.size(); ++i) {
    SCOPED_TRACE(i);
    const Beat& beat = beats[i];
    std::vector<std::size_t> order(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](auto x, auto y) { return beat.comes[x] < beat.comes[y]; });
    for (std::size_t n = 0; n < order.size(); ++n) {
      clock->advance_to(beat.first + beat.comes[order[n]]);
      const std::size_t before = rig.trail_size();
      rig.answer(keys[order[n]], false);
      // The first answer wakes the hub; the rest come while it sleeps.
      if (n == 0) {
        ASSERT_TRUE(log->within(seconds(30), [&] { return log->trail.size() > before && log->trail.back() == "sleep"; }))
            << "the hub did not sleep to gather the rest";
      }
    }
    EXPECT_FALSE(log->within(seconds(1), [&] { return log->started.size() > asked; }))
        << "the hub asked again before the gather's end";
    clock->advance_to(beat.due + kPollGather);
    asked += keys.size();
    ASSERT_TRUE(log->within(seconds(30), [&] { return log->started.size() == asked; }));
    std::lock_guard lock(log->mu);
    const auto began = log->trail.begin() + beat_began;
    const auto last_ask = log->trail.begin() + after_last_ask();
    const auto first_ask =
        std::find_if(began, last_ask, [](const std::string& t) { return t.rfind("start", 0) == 0; });
    const auto sleeps = [](auto from, auto to) {
      return std::count_if(from, to, [](const std::string& t) { return t == "wait" || t == "sleep"; });
    };
    EXPECT_LE(sleeps(began, first_ask), 2);
    EXPECT_EQ(sleeps(first_ask, last_ask), 0) << "the hub slept between two asks of one beat";
    beat_began = last_ask - log->trail.begin();
  }
  rig.hub.reset();
}

// A change is answered at once. Well before the beat it is read at once;
// within a second of the beat, where quiet answers of other drives are due
// any moment, it is read with them at the gather's end (at most a second and
// kPollGather late), and neither answer is lost.
TEST(PollHub, AChangeIsReadAtOnceUnlessTheBeatIsMomentsAway) {
  struct Case {
    milliseconds before_beat;
    bool gathered;
  };
  for (const Case& c : {Case{seconds(30), false}, Case{milliseconds(500), true}}) {
    SCOPED_TRACE(c.before_beat.count());
    HubRig rig;
    auto& clock = rig.clock;
    auto& log = rig.log;
    const Instant beat = clock->start() + seconds(kPollSeconds);
    clock->advance_to(beat - c.before_beat);
    const std::size_t before = rig.trail_size();
    rig.answer(rig.key_a, true);
    if (!c.gathered) {
      const Receive woke = rig.a.channel.second.recv();
      ASSERT_TRUE(woke.got());
      EXPECT_EQ(woke.wake, Wake::Remote);
      EXPECT_TRUE(clock->now() == beat - c.before_beat);
      rig.hub.reset();
      continue;
    }
    ASSERT_TRUE(log->within(seconds(30), [&] { return log->trail.size() > before && log->trail.back() == "sleep"; }))
        << "the hub did not sleep to gather the quiet answer due with the change";
    EXPECT_FALSE(rig.a.channel.second.try_recv().got()) << "read before the quiet answer due with it";
    clock->advance_to(beat);
    rig.answer(rig.key_b, false);
    clock->advance_to(beat + kPollGather);
    const Receive woke = rig.a.channel.second.recv();
    ASSERT_TRUE(woke.got());
    EXPECT_EQ(woke.wake, Wake::Remote);
    ASSERT_TRUE(log->within(seconds(30), [&] {
      return std::count(log->started.begin(), log->started.end(), rig.key_b) == 2;
    })) << "the quiet answer read with the change was lost";
    rig.hub.reset();
  }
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
