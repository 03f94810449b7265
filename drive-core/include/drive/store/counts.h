// Transfer statistics records: the per-day counters (Counts), the view handed
// to callers (Stats) and the archive a removed store leaves behind
// (StatsHistory), with the UTC day and week arithmetic. Pure; any thread.
//
// JSON forms, all compact:
//   Counts        {"uploadBytes","downloadBytes","uploadFiles","downloadFiles",
//                 "conflicts"}; read also from the array of the five integers.
//   Stats         {"today","week","total","lastFullSync"} (written only).
//   StatsHistory  {"identity","days":[[day, Counts], ...],"last_full_sync"};
//                 "last_full_sync" may be missing (none).
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "drive/core/json.h"
#include "drive/store/identity.h"

namespace drive {

struct Counts {
  std::int64_t upload_bytes = 0;
  std::int64_t download_bytes = 0;
  std::int64_t upload_files = 0;
  std::int64_t download_files = 0;
  std::int64_t conflicts = 0;

  Counts& operator+=(const Counts& other);
  friend Counts operator+(Counts a, const Counts& b) { return a += b; }
  friend bool operator==(const Counts&, const Counts&) = default;
};

struct Stats {
  Counts today;
  Counts week;  // Monday to today, UTC days
  Counts total;
  std::optional<std::int64_t> last_full_sync;  // ms since the epoch
  friend bool operator==(const Stats&, const Stats&) = default;
};

// (day number, counts of that day).
using DayCounts = std::pair<std::int64_t, Counts>;

struct StatsHistory {
  StoreIdentity identity;
  std::vector<DayCounts> days;  // ascending day order
  std::optional<std::int64_t> last_full_sync;
  friend bool operator==(const StatsHistory&, const StatsHistory&) = default;
};

namespace stats {

// Whole UTC days since 1970-01-01, rounded towards minus infinity.
std::int64_t day_of(std::int64_t ms);
// The Monday of the week of `day`.
std::int64_t week_start(std::int64_t day);
// Today's, this week's and all days' sums at `now`; last_full_sync left empty.
Stats sum(const std::vector<DayCounts>& days, std::int64_t now);

}  // namespace stats

void to_json(json::Json& j, const Counts& counts);
Counts drive_read(const json::Json& j, std::type_identity<Counts>);
void to_json(json::Json& j, const Stats& stats);
void to_json(json::Json& j, const StatsHistory& history);
StatsHistory drive_read(const json::Json& j, std::type_identity<StatsHistory>);

}  // namespace drive
