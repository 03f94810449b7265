/*
 * Tests the time conversions with fixed tables of text and milliseconds, then with a round trip
 * over seeded random times. The tables pin down the edges: times before 1970, leap days, offsets
 * and malformed text.
 */
#include "drive/core/time.h"

#include <gtest/gtest.h>

#include <random>

namespace drive {
namespace {

// The last two rows sit on either side of year 0. The sign counts towards the four-character
// width, so year -1 prints as "-001".
TEST(Time, Rfc3339Format) {
  struct Case { std::int64_t ms; const char* text; };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1'700'000'000'123, "2023-11-14T22:13:20.123Z"},
      {951'782'400'000, "2000-02-29T00:00:00.000Z"},
      {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
      {-62'167'219'200'001, "-001-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(time::rfc3339(c.ms), c.text) << c.ms;
}

// Rows without a value must be refused. The text ending right after the seconds has 19 characters
// and fails on length, while "+1" and "-970" have the right shape but fail because a sign is not a
// digit.
TEST(Time, ParseRfc3339) {
  struct Case { const char* text; std::optional<std::int64_t> ms; };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01 00:00:00.5z", 500},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1970-01-01T00:00:00.123456Z", 123},
      {"1969-12-31T23:59:59.999Z", -1},
      {"1970-01-01t00:00:00-00:30", 1'800'000},
      {"1970-01-01T00:00:60Z", 60'000},
      {"1970-01-01T00:00:00", std::nullopt},
      {"1970-01-01T00:00:00Zx", std::nullopt},
      {"1970-01-01T00:00:00.Z", std::nullopt},
      {"1970-00-01T00:00:00Z", std::nullopt},
      {"1970-13-01T00:00:00Z", std::nullopt},
      {"1970-01-00T00:00:00Z", std::nullopt},
      {"1970-01-32T00:00:00Z", std::nullopt},
      {"1970-01-01T24:00:00Z", std::nullopt},
      {"1970-01-01T00:60:00Z", std::nullopt},
      {"1970-01-01T00:00:61Z", std::nullopt},
      {"1970-01-01T00:00:00\xc3\xa9Z", std::nullopt},
      {"1970-+1-01T00:00:00Z", std::nullopt},
      {"-970-01-01T00:00:00Z", std::nullopt},
      {"197-01-01T00:00:00Z", std::nullopt},
      {"1970-01-01X00:00:00Z", std::nullopt},
      {"1970-01-01T00:00:00+0100", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(time::parse_rfc3339(c.text), c.ms) << c.text;
}

TEST(Time, DaysFromCivil) {
  EXPECT_EQ(time::days_from_civil(1970, 1, 1), 0);
  // 30 years of 365 days, 7 leap days and 60 days of 2000 make 11017.
  EXPECT_EQ(time::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(time::days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(time::days_from_civil(2024, 2, 31), time::days_from_civil(2024, 3, 2));
}

TEST(Time, RoundTripOverYearsZeroToNineThousandNineHundredNinetyNine) {
  std::mt19937_64 rng(42);
  // These bounds are the years four digits can hold; outside them rfc3339 writes a sign or a fifth
  // digit, which the parser refuses.
  const std::int64_t lo = -62'167'219'200'000;   // 0000-01-01
  const std::int64_t hi = 253'402'300'799'999;   // 9999-12-31T23:59:59.999
  std::uniform_int_distribution<std::int64_t> dist(lo, hi);
  for (std::int64_t ms : {lo, hi, std::int64_t{0}, std::int64_t{-1}}) EXPECT_EQ(time::parse_rfc3339(time::rfc3339(ms)), ms);
  for (int i = 0; i < 20000; ++i) {
    std::int64_t ms = dist(rng);
    // ASSERT stops at the first mismatch, where EXPECT could report thousands.
    ASSERT_EQ(time::parse_rfc3339(time::rfc3339(ms)), ms) << ms;
  }
}

TEST(Time, NowIsAfterTwentyTwenty) { EXPECT_GT(now_ms(), 1'577'836'800'000); }

}  // namespace
}  // namespace drive
