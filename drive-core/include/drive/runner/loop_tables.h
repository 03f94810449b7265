// The decision tables of a drive's runner, as pure functions: the waits of
// the main loop and of the poll thread, what a classified cycle failure does
// to the runner, the idle wait after a good cycle, and what a failed
// operation does to itself, to the runner and to the rest of its batch.
// No clocks, no I/O; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "drive/core/error.h"
#include "drive/executor/stop.h"
#include "drive/op/op.h"
#include "drive/core/clock.h"
#include "drive/runner/status.h"
#include "drive/runner/wake.h"
#include "drive/runner/error_class.h"
#include "drive/runner/sync_reason.h"

namespace drive::runner {

using std::chrono::milliseconds;
using std::chrono::seconds;

inline constexpr Duration kFirstBackoff = seconds(1);
inline constexpr Duration kMaxBackoff = seconds(60);
inline constexpr Duration kHeldWait = seconds(300);
inline constexpr Duration kScanPeriod = seconds(600);
inline constexpr Duration kRescanCap = milliseconds(2500);
inline constexpr std::int64_t kMaxDueWaitMs = 3'600'000;
// A cycle's claims: at most this many passes of this many operations.
inline constexpr std::uint32_t kClaimBatch = 256;
inline constexpr int kClaimPasses = 64;

inline constexpr Duration kPollNonTransientSleep = seconds(30);
inline constexpr Duration kPollSlice = milliseconds(250);
inline constexpr Duration kPollNoCursor = milliseconds(500);
inline constexpr Duration kPollAfterChange = milliseconds(200);
inline constexpr Duration kPollAfterQuiet = milliseconds(50);
// A quiet answer that took this long was held by the service.
inline constexpr Duration kPollHeldAnswer = seconds(1);
inline constexpr std::uint32_t kPollSeconds = 60;
// How long after their due time the poll hub waits for quiet answers due
// together, to read them all on one wake-up: long enough for a loaded
// machine's late answers (a quiet answer read late loses nothing), and well
// inside a service's keep-alive idle time (the contract service's is 1 s),
// so that asking again reuses each drive's connection instead of making a
// new one, which costs wake-ups of its own.
inline constexpr Duration kPollGather = milliseconds(300);

inline constexpr std::int64_t kReadOnlyMs = 900'000;
inline constexpr std::int64_t kQuotaHoldMs = 900'000;
inline constexpr std::int64_t kPlanLimitMs = 3'600'000;
inline constexpr std::int64_t kPolicyMs = 21'600'000;

// The runner's back-off after a wait of `b`: doubled, at most 60 s.
Duration next_backoff(Duration b);
// The poll thread's back-off after a sleep: min(b, 30 s) doubled, so that
// consecutive transient failures sleep 1, 2, 4, 8, 16, 32, 60, 60, ... s.
Duration next_poll_backoff(Duration b);

// What the main loop does after a failed cycle.
struct FailureStep {
  SyncState state = SyncState::Error;
  std::optional<SyncReason> reason;
  std::optional<std::string> message;
  // How long to wait; none when the runner ends.
  std::optional<Duration> wait;
  Duration backoff = kFirstBackoff;  // the back-off after this step
  std::optional<Exit> exit;          // the runner ends with this
  bool was_offline = false;          // set the runner's was_offline
  bool remove_drive = false;         // destroy the store (and folder, by mode)
};
FailureStep on_cycle_failure(const ErrorClass& cls, Duration backoff);

// The periodic folder scans of all drives fall on one shared beat: the
// multiples of kScanPeriod on the steady clock's time line. Each drive still
// scans at least once a period, but the runners wake for it together rather
// each on a phase of its own. The first beat after `last_scan`.
Instant next_periodic_scan(Instant last_scan);

// The idle wait after a good cycle. `now_ms`, `next_due_ms`: wall clock;
// `until_scan`: time until the next periodic scan (next_periodic_scan), none
// when none has run. None for no time-out is never returned: the scan
// period bounds every wait.
Duration idle_wait(std::int64_t now_ms, std::optional<std::int64_t> next_due_ms, std::optional<Duration> until_scan,
                   bool rescan);

// A deferral that comes back for the same reason is an obstruction (a link
// or a folder the drive cannot replace, a folder that can never be made):
// each repeat doubles its wait, up to 5 min, and from the third deferral in
// a row it is also a lasting per-path failure, so that the drive settles
// instead of trying again every second. Not for a paused transfer or a
// download waiting for cache room, which end by other means.
inline constexpr std::uint32_t kLastingDeferral = 3;
inline constexpr std::int64_t kMaxDeferralMs = 300'000;

struct DeferStep {
  std::int64_t delay_ms = 0;
  bool lasting = false;  // recorded as the operation's per-path failure
};
// `repeats`: how often the operation was deferred for this same reason
// right before.
DeferStep on_deferral(const StopDefer& defer, std::uint32_t repeats);

// Upload, and create_remote / restore_remote of a file.
bool content_upload(const Op& op);

// How a failed operation returns to the queue.
enum class Disposition : std::uint8_t {
  Release,  // back without counting an attempt, due at `due_ms`
  Fail,     // an attempt counted; the engine's back-off decides
};

struct OpFailureStep {
  Disposition disposition = Disposition::Fail;
  std::int64_t due_ms = 0;  // Release only
  std::string last_error;   // the error's display text
  std::optional<std::string> file_error;  // recorded under the op's path
  std::optional<std::int64_t> read_only_until;
  std::optional<SyncReason> held_reason;
  std::optional<std::int64_t> held_until;
  bool ends_batch = false;  // the rest is released "interrupted", cycle fails
};
// The cycle's error table, first match wins.
OpFailureStep on_op_error(const Error& error, const Op& op, std::int64_t now_ms);

}  // namespace drive::runner
