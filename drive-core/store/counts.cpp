/*
 * Adds up transfer counts per day and turns them to and from JSON. Times are in milliseconds and
 * day 0 starts at time 0; sum() relies on day_of and week_start to sort stored days into today,
 * week and total. The readers accept what the writers produce, so key names and element order are
 * a storage format.
 */
#include "drive/store/counts.h"

#include <string>

namespace drive {

Counts& Counts::operator+=(const Counts& o) {
  upload_bytes += o.upload_bytes;
  download_bytes += o.download_bytes;
  upload_files += o.upload_files;
  download_files += o.download_files;
  conflicts += o.conflicts;
  return *this;
}

namespace stats {

// Rounds down, where C++ division goes toward zero: -1 / kDay is 0 with remainder -1, so the day
// becomes -1; 86'400'000 gives 1.
std::int64_t day_of(std::int64_t ms) {
  constexpr std::int64_t kDay = 86'400'000;
  std::int64_t d = ms / kDay;
  if (ms % kDay < 0) --d;
  return d;
}

// Weeks start on days -3, 4, 11 and so on, which are Mondays in Unix time. Day 0 gives 0 - 3 = -3;
// day -4 has remainder -1, raised to 6, and gives -10.
std::int64_t week_start(std::int64_t day) {
  std::int64_t m = (day + 3) % 7;
  if (m < 0) m += 7;
  return day - m;
}

Stats sum(const std::vector<DayCounts>& days, std::int64_t now) {
  const std::int64_t d = day_of(now);
  const std::int64_t w = week_start(d);
  Stats s;
  for (const auto& [day, counts] : days) {
    if (day == d) s.today += counts;
    // Days after now count toward total but not toward today or week.
    if (w <= day && day <= d) s.week += counts;
    s.total += counts;
  }
  return s;
}

}  // namespace stats

void to_json(json::Json& j, const Counts& c) {
  j = json::Json::object();
  j["uploadBytes"] = c.upload_bytes;
  j["downloadBytes"] = c.download_bytes;
  j["uploadFiles"] = c.upload_files;
  j["downloadFiles"] = c.download_files;
  j["conflicts"] = c.conflicts;
}

// The array form goes by position, in the same order as the keys in to_json.
Counts drive_read(const json::Json& j, std::type_identity<Counts>) {
  if (j.is_array()) {
    if (j.size() != 5)
      json::fail("invalid length " + std::to_string(j.size()) + ", expected struct Counts with 5 elements");
    return Counts{json::as_i64(j[0]), json::as_i64(j[1]), json::as_i64(j[2]), json::as_i64(j[3]), json::as_i64(j[4])};
  }
  json::Object o(j, "struct Counts");
  return Counts{o.req<std::int64_t>("uploadBytes"), o.req<std::int64_t>("downloadBytes"),
                o.req<std::int64_t>("uploadFiles"), o.req<std::int64_t>("downloadFiles"),
                o.req<std::int64_t>("conflicts")};
}

void to_json(json::Json& j, const Stats& s) {
  j = json::Json::object();
  j["today"] = s.today;
  j["week"] = s.week;
  j["total"] = s.total;
  j["lastFullSync"] = s.last_full_sync;
}

void to_json(json::Json& j, const StatsHistory& h) {
  j = json::Json::object();
  j["identity"] = h.identity;
  json::Json days = json::Json::array();
  for (const auto& [day, counts] : h.days) days.push_back(json::Json::array({day, counts}));
  j["days"] = std::move(days);
  j["last_full_sync"] = h.last_full_sync;
}

StatsHistory drive_read(const json::Json& j, std::type_identity<StatsHistory>) {
  json::Object o(j, "struct StatsHistory");
  StatsHistory h;
  h.identity = o.req<StoreIdentity>("identity");
  const json::Json& days = o.required("days");
  if (!days.is_array()) json::wrong_type(days, "a sequence");
  for (const auto& item : days) {
    if (!item.is_array()) json::wrong_type(item, "a tuple of size 2");
    if (item.size() != 2) json::fail("invalid length " + std::to_string(item.size()) + ", expected a tuple of size 2");
    h.days.emplace_back(json::as_i64(item[0]), json::get<Counts>(item[1]));
  }
  h.last_full_sync = o.opt<std::int64_t>("last_full_sync");
  return h;
}

}  // namespace drive
