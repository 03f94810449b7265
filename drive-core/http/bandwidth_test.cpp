/*
 * Checks the bandwidth limiter in layers: the grant arithmetic as plain functions, limits and
 * speeds as JSON, a Bandwidth with callers blocked in acquire, and a Paced reader that draws
 * grants from it. Where a wait must be exact, the limiter gets a FakeClock, so time stands still
 * until the test moves it. Sharing and the long-run rate are measured with real threads on the
 * limiter's default clock, so those assertions leave room for scheduling. Blocked calls run in
 * std::async, and their futures show what released them: a clock step, a pause or a deactivated
 * name.
 */
#include "drive/http/bandwidth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "drive/http/paced.h"

namespace drive {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test says so.
struct FakeClock {
  // Shared and atomic: the limiter's copy of the clock function reads the same counter as the
  // test, even from threads blocked in acquire. Moving it notifies nobody, so the limiter has to
  // look at the clock again by itself.
  std::shared_ptr<std::atomic<std::int64_t>> ns = std::make_shared<std::atomic<std::int64_t>>(0);
  Bandwidth::Clock clock() const {
    return [ns = ns] { return std::chrono::nanoseconds(ns->load()); };
  }
  void set(std::chrono::nanoseconds t) const { ns->store(t.count()); }
  void advance(std::chrono::nanoseconds d) const { ns->fetch_add(d.count()); }
};

// Five seconds bounds a failure and measures nothing. Both helpers need futures made with
// std::launch::async: a deferred one is neither ready nor timed out, so both would return false.
template <class T>
bool finishes(std::future<T>& f) { return f.wait_for(5s) == std::future_status::ready; }

// Never ready on its own: only the test's clock or a state change can
// release the caller, so a short wait proves it is still blocked.
template <class T>
bool still_waiting(std::future<T>& f) { return f.wait_for(50ms) == std::future_status::timeout; }

// A limited grant is a tenth of a second's worth of bytes, held between 1 and 8192 and never above
// what is wanted. Its cost is bytes * 1,000,000 / limit in microseconds, rounded up: 5000 bytes at
// 50,000 per second cost 100,000.
TEST(BandwidthGrant, SizeAndCostFollowTheLimit) {
  struct Case {
    std::int64_t limit;
    std::uint64_t wanted;
    std::uint64_t bytes;
    std::uint64_t cost_us;
  };
  const Case cases[] = {
      {100'000, 65'536, 8192, 81'920},  // a tenth is 10,000: capped at 8 KiB
      {50'000, 65'536, 5000, 100'000},
      {5, 65'536, 1, 200'000},          // a tenth rounds to 0: at least one byte
      {100'000, 3, 3, 30},              // never more than wanted
      {3, 1, 1, 333'334},               // the cost rounds up
      {1'000'000'000, 65'536, 8192, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Larger than the highest cost in the table, 333,334, so a due time of 0 lies more than one
    // grant in the past for each case.
    const std::uint64_t now = 10'000'000;
    // A lane that was due long ago: one grant of credit, so the next is due now.
    auto g = bandwidth::grant(c.limit, c.wanted, now, 0);
    EXPECT_EQ(g.bytes, c.bytes);
    // Idle time earns one cost of credit at most, as if the due time were first raised to now -
    // cost and the cost then added, which lands on now.
    EXPECT_EQ(g.next_us, now);
    // A lane that is exactly due: the next grant is one cost later.
    EXPECT_EQ(bandwidth::grant(c.limit, c.wanted, now, now), (bandwidth::Grant{c.bytes, now + c.cost_us}));
  }
}

// A limit of 0 means unlimited: the next due time is now even if the old one lay ahead (9,999
// against 42), and the cap is 1 MiB instead of 8 KiB.
TEST(BandwidthGrant, UnlimitedGrantsAtOnceUpToOneMiB) {
  EXPECT_EQ(bandwidth::grant(0, 100'000, 42, 9'999), (bandwidth::Grant{100'000, 42}));
  EXPECT_EQ(bandwidth::grant(0, 4'000'000, 42, 0), (bandwidth::Grant{1024 * 1024, 42}));
  EXPECT_EQ(bandwidth::grant(0, 7, 42, 0), (bandwidth::Grant{7, 42}));
  EXPECT_TRUE(bandwidth::due(0, 0, 1'000'000));
}

TEST(BandwidthGrant, IdleLaneServesTwoAtOnceThenSpacesByCost) {
  const std::int64_t limit = 100'000;  // 8192 bytes cost 81,920 µs
  const std::uint64_t now = 5'000'000;
  std::uint64_t next = 0;
  ASSERT_TRUE(bandwidth::due(limit, now, next));
  // The first grant moves the due time from 0 to now, the second from now to now + 81,920. The
  // third must wait, and the last two checks pin that edge to the microsecond.
  next = bandwidth::grant(limit, 8192, now, next).next_us;
  ASSERT_TRUE(bandwidth::due(limit, now, next));
  next = bandwidth::grant(limit, 8192, now, next).next_us;
  EXPECT_FALSE(bandwidth::due(limit, now, next));
  EXPECT_FALSE(bandwidth::due(limit, now + 81'919, next));
  EXPECT_TRUE(bandwidth::due(limit, now + 81'920, next));
}

TEST(Limits, ValidateRange) {
  EXPECT_TRUE(Limits::validate(0, 0));
  EXPECT_TRUE(Limits::validate(1'000'000'000, 1'000'000'000));
  for (auto [up, down] : {std::pair<std::int64_t, std::int64_t>{-1, 0}, {0, -1}, {1'000'000'001, 0}, {0, 1'000'000'001}}) {
    auto r = Limits::validate(up, down);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "invalid value: invalid bandwidth limit");
  }
}

// A missing member or element reads as 0 and an unknown member is skipped, but a wrong type, a
// fraction, a duplicate member or a third element fails the whole read. 9223372036854775808 is one
// above the largest std::int64_t.
TEST(Limits, JsonForms) {
  EXPECT_EQ(*json::write(Limits{5, 7}), R"({"upload":5,"download":7})");
  struct Case {
    const char* text;
    std::optional<Limits> expected;
  };
  const Case cases[] = {
      {"{}", Limits{0, 0}},
      {R"({"download":9})", Limits{0, 9}},
      {R"({"upload":1,"download":2,"other":true})", Limits{1, 2}},
      {R"({"upload":-5})", Limits{-5, 0}},  // the range is validate's business
      {"[]", Limits{0, 0}},
      {"[3]", Limits{3, 0}},
      {"[3,4]", Limits{3, 4}},
      {"[3,4,5]", std::nullopt},
      {R"({"upload":1.5})", std::nullopt},
      {R"({"upload":"1"})", std::nullopt},
      {R"({"upload":null})", std::nullopt},
      {R"({"upload":9223372036854775808})", std::nullopt},
      {R"({"upload":1,"upload":2})", std::nullopt},
      {"7", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = json::read<Limits>(c.text);
    if (c.expected) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
    }
  }
  EXPECT_NE(json::read<Limits>("7").error().text().find("struct Limits"), std::string::npos);
}

TEST(Speed, JsonMembersInOrder) {
  EXPECT_EQ(*json::write(Speed{1, 2, 3, 4}), R"({"upload":1,"download":2,"averageUpload":3,"averageDownload":4})");
}

TEST(BandwidthMeter, SpeedOverTwoSecondsAndAverageSinceStart) {
  FakeClock t;
  Bandwidth bw(t.clock());
  EXPECT_EQ(bw.speed("a"), Speed{});

  t.set(3000ms);
  bw.record("a", Direction::Download, 600'000);
  t.set(3500ms);
  bw.record("a", Direction::Download, 400'000);
  bw.record("a", Direction::Upload, 10'000);
  // Download is (600,000 + 400,000) / 2 = 500,000 now and 1,000,000 bytes over 3.5 s = 285,714 on
  // average. Upload is 10,000 / 2 = 5000 and 2857, rounded down.
  EXPECT_EQ(bw.speed("a"), (Speed{5'000, 500'000, 10'000 * 1000 / 3500, 1'000'000'000 / 3500}));
  EXPECT_EQ(bw.speed("b"), Speed{});

  // The 3000 ms sample leaves the window after 5000 ms, the others after 5500.
  t.set(5001ms);
  EXPECT_EQ(bw.speed("a").download, 200'000);
  t.set(6000ms);
  Speed later = bw.speed("a");
  EXPECT_EQ(later.download, 0);
  // The average still counts samples that have left the window: 1,000,000 bytes over 6 s give
  // 166,666.
  EXPECT_EQ(later.average_download, 1'000'000'000 / 6000);
}

// The lane starts idle, so two grants come at once and leave the next one due at 10 s + 81,920 µs.
// The clock step below reaches exactly that point.
TEST(Bandwidth, ThirdGrantWaitsForOneCostAfterTheFirst) {
  FakeClock t;
  t.set(10s);
  auto bw = std::make_shared<Bandwidth>(t.clock());
  ASSERT_TRUE(bw->set_limits({100'000, 0}));
  EXPECT_EQ(*bw->acquire("a", Direction::Upload, 65'536), 8192u);
  EXPECT_EQ(*bw->acquire("a", Direction::Upload, 65'536), 8192u);
  // Downloads are another lane, unlimited here.
  EXPECT_EQ(*bw->acquire("a", Direction::Download, 65'536), 65'536u);

  auto third = std::async(std::launch::async, [&] { return bw->acquire("a", Direction::Upload, 65'536); });
  ASSERT_TRUE(still_waiting(third));
  t.advance(81'920us);
  ASSERT_TRUE(finishes(third));
  EXPECT_EQ(*third.get(), 8192u);
}

// The grant size tells which limit is in force: 5000 bytes for 50,000, 8192 for 1,000,000,000. No
// fake clock is needed for that.
TEST(Bandwidth, RejectedLimitsKeepTheOldOnes) {
  Bandwidth bw;
  ASSERT_TRUE(bw.set_limits({0, 50'000}));
  auto bad = bw.set_limits({0, 1'000'000'001});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "invalid value: invalid bandwidth limit");
  EXPECT_EQ(*bw.acquire("a", Direction::Download, 65'536), 5000u);
  ASSERT_TRUE(bw.set_limits({0, 1'000'000'000}));
  EXPECT_EQ(*bw.acquire("a", Direction::Download, 65'536), 8192u);
}

// Three callers blocked by a frozen clock.
std::vector<std::future<Result<std::uint64_t>>> blocked_callers(Bandwidth& bw, std::vector<std::string> names) {
  std::vector<std::future<Result<std::uint64_t>>> out;
  for (auto& name : names) {
    // The name is copied because the parameter dies when this function returns with the callers
    // still blocked. The limiter is held by reference and has to outlive the futures.
    out.push_back(std::async(std::launch::async, [&bw, name] { return bw.acquire(name, Direction::Download, 100); }));
  }
  return out;
}

TEST(Bandwidth, PauseReleasesEveryWaiterAndResumeServesAgain) {
  FakeClock t;
  t.set(1s);
  Bandwidth bw(t.clock());
  ASSERT_TRUE(bw.set_limits({0, 5}));  // one byte per 200 ms
  // These two grants use up the idle credit and leave the next one due at 1.2 s, which the clock
  // at 1 s does not reach.
  ASSERT_TRUE(bw.acquire("a", Direction::Download, 1));
  ASSERT_TRUE(bw.acquire("a", Direction::Download, 1));

  auto waiting = blocked_callers(bw, {"a", "b", "b"});
  for (auto& f : waiting) ASSERT_TRUE(still_waiting(f));
  bw.pause(true);
  for (auto& f : waiting) {
    ASSERT_TRUE(finishes(f));
    auto r = f.get();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorKind::Io));
    EXPECT_EQ(r.error().text(), "sync paused");
  }
  EXPECT_FALSE(bw.acquire("c", Direction::Upload, 1));  // refused at once while paused

  bw.pause(false);
  t.advance(1s);
  EXPECT_EQ(*bw.acquire("a", Direction::Download, 10), 1u);
}

TEST(Bandwidth, InactiveNameFailsOnlyItsOwnCallers) {
  FakeClock t;
  t.set(1s);
  Bandwidth bw(t.clock());
  ASSERT_TRUE(bw.set_limits({0, 5}));
  ASSERT_TRUE(bw.acquire("a", Direction::Download, 1));
  ASSERT_TRUE(bw.acquire("a", Direction::Download, 1));

  // The name "b" has had no grant, yet it waits too: the limit belongs to the direction, which the
  // names share.
  auto waiting = blocked_callers(bw, {"a", "b"});
  for (auto& f : waiting) ASSERT_TRUE(still_waiting(f));
  bw.set_active("a", false);
  ASSERT_TRUE(finishes(waiting[0]));
  EXPECT_EQ(waiting[0].get().error().text(), "sync paused");
  EXPECT_TRUE(still_waiting(waiting[1]));
  EXPECT_FALSE(bw.acquire("a", Direction::Download, 1));

  t.advance(1s);
  ASSERT_TRUE(finishes(waiting[1]));
  EXPECT_TRUE(waiting[1].get());
  bw.set_active("a", true);
  t.advance(1s);
  EXPECT_TRUE(bw.acquire("a", Direction::Download, 1));
}

// Grants per name while `threads[i]` callers of name i compete for `total`
// grants in one lane.
std::vector<int> share_of_grants(Bandwidth& bw, std::vector<int> threads, int total) {
  // A thread claims a grant before it calls acquire, so exactly total calls are made however the
  // threads interleave. A refused call uses up its claim, and the counts then add up to less than
  // total.
  std::atomic<int> left{total};
  std::vector<std::atomic<int>> got(threads.size());
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    for (int k = 0; k < threads[i]; ++k) {
      pool.emplace_back([&, i] {
        const std::string name = "drive-" + std::to_string(i);
        while (left.fetch_sub(1) > 0) {
          if (bw.acquire(name, Direction::Download, 8192)) got[i]++;
        }
      });
    }
  }
  for (auto& th : pool) th.join();
  std::vector<int> out;
  for (auto& g : got) out.push_back(g.load());
  return out;
}

TEST(Bandwidth, TwoDrivesShareALimitedLaneEvenly) {
  Bandwidth bw;
  ASSERT_TRUE(bw.set_limits({0, 819'200}));  // one 8 KiB grant per 10 ms
  // Four block workers of one drive against one of another.
  auto got = share_of_grants(bw, {4, 1}, 80);
  EXPECT_EQ(got[0] + got[1], 80);
  // Sharing by caller would give about 64 to 16, sharing by name 40 to 40. A floor of 30 tells the
  // two apart and still tolerates uneven starts.
  EXPECT_GE(got[1], 30) << got[0] << " vs " << got[1];
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature. The second test is nested
// because a preprocessor without __has_feature cannot parse a call to it, even after a defined()
// check on the same line.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(Bandwidth, PacedRateStaysNearTheLimit) {
  if (kSanitized) GTEST_SKIP() << "rate check is meaningless under sanitizers";
  const std::int64_t limit = 200'000;
  Bandwidth bw;
  ASSERT_TRUE(bw.set_limits({limit, 0}));
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        if (auto g = bw.acquire("a", Direction::Upload, 65'536)) bytes += *g;
      }
    });
  }
  std::this_thread::sleep_for(2s);
  stop = true;
  for (auto& w : workers) w.join();
  // Taken after the join, so the bytes granted while the workers wind down are matched by the time
  // they took.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double allowed = static_cast<double>(limit) * seconds;
  // Never above the limit (plus the one grant of credit and the last grant
  // in flight); below it only by scheduling delays, hence the loose floor.
  EXPECT_LE(static_cast<double>(bytes), allowed * 1.10 + 2 * 8192);
  EXPECT_GE(static_cast<double>(bytes), allowed * 0.75);
}

// A reader that always fails.
class Broken final : public Reader {
 public:
  Result<std::size_t> read(std::span<char>) override { return Error::io(5, "broken"); }
};

TEST(Paced, ReadsOneGrantAtATimeAndMetersIt) {
  FakeClock t;
  t.set(1s);
  auto bw = std::make_shared<Bandwidth>(t.clock());
  std::string data(20'000, 'x');
  SpanReader inner(data);
  Paced paced(inner, "a", bw, Direction::Download);
  // With no limit set a grant covers the buffer, so 20,000 bytes arrive as 16,384, then the
  // remaining 3616, then 0 for the end.
  std::vector<char> buf(16'384);
  std::size_t total = 0;
  std::vector<std::size_t> reads;
  for (;;) {
    auto n = paced.read(buf);
    ASSERT_TRUE(n);
    reads.push_back(*n);
    if (*n == 0) break;
    total += *n;
  }
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(reads, (std::vector<std::size_t>{16'384, 3616, 0}));  // unlimited: whole buffers
  // One second since start: the average is the total.
  EXPECT_EQ(bw->speed("a").average_download, 20'000);
  EXPECT_EQ(bw->speed("a").average_upload, 0);
}

TEST(Paced, FailuresPassThroughAndEmptyBuffersSkipTheLimiter) {
  FakeClock t;
  t.set(1s);
  auto bw = std::make_shared<Bandwidth>(t.clock());
  std::string data = "abc";
  SpanReader inner(data);
  Paced paced(inner, "a", bw, Direction::Upload);

  bw->pause(true);
  // A read of no bytes has to succeed even while paused; the next read wants 8 bytes and gets the
  // limiter's refusal.
  EXPECT_EQ(*paced.read({}), 0u);
  char buf[8];
  auto refused = paced.read(buf);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "sync paused");
  bw->pause(false);

  Broken broken;
  Paced failing(broken, "b", bw, Direction::Upload);
  auto r = failing.read(buf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "broken");
  EXPECT_EQ(bw->speed("b"), Speed{});  // nothing recorded for a failed read
}

}  // namespace
}  // namespace drive
