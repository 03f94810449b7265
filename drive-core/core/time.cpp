/*
 * Reads the wall clock and converts between milliseconds since the Unix epoch and RFC 3339 text.
 * Both directions use integer arithmetic on years that begin in March, so a leap day comes last in
 * its year, grouped in 400-year eras of 146097 days. parse_rfc3339 checks the text and leaves the
 * date to days_from_civil, while rfc3339 runs the inverse steps itself.
 */
#include "drive/core/time.h"

#include <chrono>
#include <cstdio>

namespace drive {

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A clock set before 1970 reads as 0, so callers get no negative time.
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

namespace time {
namespace {

// Rounds towards minus infinity where plain division rounds towards zero: -1 by 1000 gives -1, not
// 0. Times before 1970 depend on it.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The caller must have checked that t reaches from + count. Signs and spaces are refused, and out
// is meaningful only on true.
bool digits(std::string_view t, std::size_t from, std::size_t count, int& out) {
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

}  // namespace

// For 1970-01-01, January belongs to year 1969: era 4, yoe 369, doy 306, doe 135080, and 584388 +
// 135080 - 719468 = 0. The day isn't checked against the month, so 31 February counts on into
// March.
std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  if (m < 3) y -= 1;
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - 400 * era;
  std::int64_t mp = m < 3 ? m + 9 : m - 3;
  std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  std::int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  return 146097 * era + doe - 719468;
}

// Flooring keeps the remainders non-negative: ms = -1 gives seconds -1, millis 999, days -1 and
// sod 86399, which prints as 1969-12-31T23:59:59.999Z.
std::string rfc3339(std::int64_t ms) {
  std::int64_t seconds = floor_div(ms, 1000);
  std::int64_t millis = ms - 1000 * seconds;
  std::int64_t days = floor_div(seconds, 86400);
  std::int64_t sod = seconds - 86400 * days;

  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - 146097 * era;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + 400 * era;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the March-based year before.
  if (month <= 2) ++year;

  char buf[160];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(sod / 3600),
                static_cast<long long>(sod % 3600 / 60), static_cast<long long>(sod % 60),
                static_cast<long long>(millis));
  return buf;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) > 0x7f) return std::nullopt;
  // The date and time take 19 characters and a zone at least one; the fixed indexes below rely on
  // this check.
  if (t.size() < 20) return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || t[13] != ':' ||
      t[16] != ':')
    return std::nullopt;
  int year, month, day, hour, minute, second;
  if (!digits(t, 0, 4, year) || !digits(t, 5, 2, month) || !digits(t, 8, 2, day) || !digits(t, 11, 2, hour) ||
      !digits(t, 14, 2, minute) || !digits(t, 17, 2, second))
    return std::nullopt;
  // Second 60 is let through for leap seconds and becomes the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;

  std::size_t pos = 19;
  std::int64_t millis = 0;
  if (t[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
    // Keeps three digits, padding or cutting without rounding: ".5" gives 500 and ".123456" gives
    // 123.
    for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (start + i < pos ? t[start + i] - '0' : 0);
  }

  std::int64_t offset = 0;
  std::string_view zone = t.substr(pos);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh, om;
    if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om)) return std::nullopt;
    offset = (oh * 60 + om) * 60;
    if (zone[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }

  std::int64_t days = days_from_civil(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day));
  // Local time minus its offset is UTC, so 00:00 at -00:30 becomes 1,800 seconds.
  return (days * 86400 + hour * 3600 + minute * 60 + second - offset) * 1000 + millis;
}

}  // namespace time
}  // namespace drive
