// The one rate limiter and speed meter of every block transfer of every drive
// in the process.
//
// Transfers are keyed by a name (the drive's namespace id). Uploads and
// downloads run in separate lanes with separate limits; within a lane the
// names that wait take turns round robin, one grant of at most 8192 bytes per
// turn, so a drive with many parallel transfers gets no more than a drive with
// one. A limit of 0 means unlimited: grants are then not spaced in time and
// may be up to 1 MiB, as there is no rate to share, but turns still
// alternate.
//
// Threads: every member may be called from any thread. One mutex and one
// condition variable serve all callers; `acquire` is the only call that
// sleeps (1 ms to 100 ms at a time, re-checking on every wake-up). Every
// grant and refusal, and `pause`, `set_active` and `set_limits`, wake all
// waiters; `record` and `speed` wake nobody. Nothing outside the limiter is
// called under its lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive {

// Upload uses lane 0 and the upload limit, download lane 1 and the download
// limit.
enum class Direction : std::uint8_t { Download, Upload };

// Bytes per second; 0 is unlimited; valid values are 0 to 1,000,000,000.
struct Limits {
  std::int64_t upload = 0;
  std::int64_t download = 0;

  static constexpr std::int64_t kMax = 1'000'000'000;

  // Error::InvalidValue "invalid bandwidth limit" when either is outside the
  // valid range.
  static Result<Limits> validate(std::int64_t upload, std::int64_t download);

  friend bool operator==(const Limits&, const Limits&) = default;
};

// JSON: {"upload": n, "download": n}. Reading also takes [upload, download]
// (missing trailing elements and missing members read as 0); it does not
// check the range, `Limits::validate` does.
void to_json(json::Json& j, const Limits& limits);
Limits drive_read(const json::Json& j, std::type_identity<Limits>);

// Bytes per second: over the last two seconds, and since the limiter started.
struct Speed {
  std::int64_t upload = 0;
  std::int64_t download = 0;
  std::int64_t average_upload = 0;
  std::int64_t average_download = 0;

  friend bool operator==(const Speed&, const Speed&) = default;
};

// JSON: {"upload", "download", "averageUpload", "averageDownload"}.
void to_json(json::Json& j, const Speed& speed);

namespace bandwidth {

inline constexpr std::uint64_t kMaxGrant = 8192;
// Without a limit: small grants would only cost a lock and a turn per 8 KiB.
inline constexpr std::uint64_t kMaxUnlimitedGrant = 1024 * 1024;

struct Grant {
  std::uint64_t bytes = 0;
  // The lane's earliest time for the grant after this one, in µs.
  std::uint64_t next_us = 0;

  friend bool operator==(const Grant&, const Grant&) = default;
};

// Whether a lane whose turn it is may grant at `now_us`.
bool due(std::int64_t limit, std::uint64_t now_us, std::uint64_t next_us);

// The grant for a caller that wants `wanted` (at least 1) bytes, made at
// `now_us` on a lane whose next grant was due at `next_us`. With a limit it
// is a tenth of a second's worth (at least 1 byte, at most `wanted` and 8192)
// and moves the lane's clock by its cost, ⌈bytes × 10⁶ ÷ limit⌉ µs, allowing
// at most one grant of credit after an idle spell. Without a limit it is
// `wanted`, at most 1 MiB, and the clock stays.
Grant grant(std::int64_t limit, std::uint64_t wanted, std::uint64_t now_us, std::uint64_t next_us);

}  // namespace bandwidth

class Bandwidth {
 public:
  // Time since the limiter was created; monotonic.
  using Clock = std::function<std::chrono::nanoseconds()>;

  // Steady clock; no limits, nothing inactive, not paused.
  Bandwidth();
  // For tests: `clock` replaces the steady clock; waits still sleep in real
  // time (1 ms to 100 ms) before re-reading it.
  explicit Bandwidth(Clock clock);

  Bandwidth(const Bandwidth&) = delete;
  Bandwidth& operator=(const Bandwidth&) = delete;

  // Blocks until `name` may move bytes in `direction`; returns from 1 to
  // min(wanted, 8192) bytes (1 MiB without a limit). Error::Io "sync paused" (code 0) when paused or
  // when the name is inactive, at the start or on any wake-up. `wanted` >= 1.
  Result<std::uint64_t> acquire(const std::string& name, Direction direction, std::uint64_t wanted);

  // Adds moved bytes to the name's meter (created on first use, never
  // removed). Never fails.
  void record(const std::string& name, Direction direction, std::uint64_t bytes);

  // All zeros for a name that never recorded.
  Speed speed(const std::string& name) const;

  // An inactive name's callers are refused; every name starts active.
  void set_active(const std::string& name, bool active);
  // Whether `name`'s callers are refused now (paused, or the name
  // inactive); never waits for a grant.
  bool refuses(const std::string& name) const;
  void pause(bool paused);
  // Error::InvalidValue "invalid bandwidth limit" (nothing changes) when out
  // of range; otherwise stores them and makes each lane's next grant due now.
  Status set_limits(Limits limits);

 private:
  struct Lane {
    std::deque<std::string> queue;  // front is served next; a name once per waiting caller set
    std::map<std::string, std::uint32_t> waiters;
    std::uint64_t next_us = 0;

    void leave(const std::string& name);
  };
  struct Sample {
    std::uint64_t at_ms = 0;
    Direction direction = Direction::Upload;
    std::uint64_t bytes = 0;
  };
  struct Meter {
    std::deque<Sample> samples;  // oldest first, 250 ms buckets, about 2 s
    std::uint64_t totals[2] = {0, 0};  // upload, download
  };

  std::uint64_t now_us() const;
  std::uint64_t now_ms() const;

  Clock clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Lane lanes_[2];
  Limits limits_;
  std::set<std::string> inactive_;
  std::map<std::string, Meter> meters_;
  bool paused_ = false;
};

}  // namespace drive
