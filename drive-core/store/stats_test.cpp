/*
 * Checks the day and week arithmetic behind the statistics and the store calls for the summed view
 * and the last full sync. Counts go in as AddCounts writes through a commit, while the sync time
 * has a call of its own. Times are in milliseconds; day numbers count whole days from time 0.
 */
#include "drive/core/time.h"
#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

constexpr std::int64_t kDay = 86'400'000;
// 2024-01-01 was a Monday.
const std::int64_t kMonday = time::days_from_civil(2024, 1, 1);

// Days round down and not toward zero, so -1 ms lies in day -1. Weeks start on Monday: day 0 was a
// Thursday, so its week starts on day -3, and day -4, a Sunday, belongs to the week from -10.
TEST(Stats, DayAndWeekArithmetic) {
  EXPECT_EQ(stats::day_of(0), 0);
  EXPECT_EQ(stats::day_of(kDay - 1), 0);
  EXPECT_EQ(stats::day_of(kDay), 1);
  EXPECT_EQ(stats::day_of(-1), -1);
  EXPECT_EQ(stats::day_of(-kDay), -1);
  EXPECT_EQ(stats::day_of(-kDay - 1), -2);
  EXPECT_EQ(stats::week_start(kMonday + 2), kMonday);      // Wednesday
  EXPECT_EQ(stats::week_start(kMonday - 1), kMonday - 7);  // Sunday before
  EXPECT_EQ(stats::week_start(kMonday), kMonday);
  EXPECT_EQ(stats::week_start(0), -3);
  EXPECT_EQ(stats::week_start(-3), -3);
  EXPECT_EQ(stats::week_start(-4), -10);
}

TEST(Stats, SumsTodayWeekAndTotal) {
  Fixture f;
  EXPECT_EQ(must(f.store.stats(kMonday * kDay)), Stats{});
  auto add = [&](std::int64_t day, std::int64_t bytes) {
    // A WriteSet carries the generation it is based on, so that is read anew before each commit.
    std::int64_t g = must(f.store.snapshot(false)).generation;
    must(f.store.commit(WriteSet{{Write::AddCounts{day * kDay + 5, Counts{bytes, 0, 0, 0, 0}}}, g}));
  };
  add(kMonday - 1, 1);     // previous Sunday
  add(kMonday, 10);        // Monday
  add(kMonday + 6, 100);   // Sunday
  add(kMonday + 9, 1000);  // after "now": total only
  struct Case {
    std::int64_t now;
    std::int64_t today, week, total;
  };
  // The total is 1 + 10 + 100 + 1000 = 1111 whatever now is. On the Sunday the week is 10 + 100 =
  // 110.
  const std::vector<Case> cases = {
      {kMonday * kDay, 10, 10, 1111},                     // Monday: week is today
      {(kMonday + 6) * kDay + kDay - 1, 100, 110, 1111},  // Sunday 23:59:59.999
      {(kMonday + 7) * kDay, 0, 0, 1111},                 // next Monday 00:00
      {kMonday * kDay - 1, 1, 1, 1111},                   // Sunday before, last ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    Stats s = must(f.store.stats(c.now));
    EXPECT_EQ(s.today.upload_bytes, c.today);
    EXPECT_EQ(s.week.upload_bytes, c.week);
    EXPECT_EQ(s.total.upload_bytes, c.total);
  }
  // Broken JSON in one day fails the call even for a now far from that day, since the total needs
  // every row.
  Raw(f.path).exec("UPDATE sync_stats SET counts = '{' WHERE day = " + std::to_string(kMonday));
  EXPECT_EQ(f.store.stats(0).error().kind(), ErrorKind::Serialization);
}

TEST(Stats, FullSyncMovesOnlyByMoreThanAMinute) {
  Fixture f;
  const std::int64_t t = 1'700'000'000'000;
  struct Step {
    std::int64_t at;
    std::int64_t stored;
  };
  // Exactly 60,000 ms later is not enough, 60,001 is, and an earlier time does not move the stored
  // one back.
  const std::vector<Step> steps = {{t, t}, {t + 60'000, t}, {t + 60'001, t + 60'001}, {t, t + 60'001}};
  for (const auto& s : steps) {
    must(f.store.full_sync(s.at));
    EXPECT_EQ(must(f.store.stats(t)).last_full_sync, s.stored) << s.at;
  }
  // full_sync does not go through a commit, so the generation stays at 0.
  EXPECT_EQ(must(f.store.snapshot(false)).generation, 0);
}

}  // namespace
}  // namespace drive
