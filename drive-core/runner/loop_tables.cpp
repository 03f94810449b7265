/*
 * Turns what happened in a cycle, or to one operation, into the runner's next step: the state to
 * show, the time to wait, whether to leave the loop. The functions keep no state; the caller
 * passes in the back-off, the repeat count and the time, and carries the returned back-off into
 * the next call. Single operations are judged first by particular HTTP answers and only then by
 * the error classes that also decide a failed cycle.
 */
#include "drive/runner/loop_tables.h"

#include <algorithm>

#include "drive/core/http_error.h"
#include "drive/core/model.h"
#include "drive/runner/status_rules.h"
#include "drive/runner/error_class.h"

namespace drive::runner {

Duration next_backoff(Duration b) { return std::min(b * 2, kMaxBackoff); }

// Capping before doubling limits the result to 60 s: 16 gives 32, and 32 is cut to 30 and gives
// 60.
Duration next_poll_backoff(Duration b) { return std::min<Duration>(b, seconds(30)) * 2; }

// The wait is the back-off passed in; `step.backoff` is the one for the next failure. Only Offline
// and Failed double it.
FailureStep on_cycle_failure(const ErrorClass& cls, Duration backoff) {
  FailureStep step;
  step.backoff = backoff;
  if (const auto* off = cls.get_if<ErrorClass::Offline>()) {
    step.state = SyncState::Offline;
    step.message = off->text;
    step.wait = backoff;
    step.backoff = next_backoff(backoff);
    step.was_offline = true;
  } else if (cls.is<ErrorClass::Removed>()) {
    step.state = SyncState::Removed;
    step.reason = SyncReason::AccessRemoved;
    step.exit = Exit::Removed;
    step.remove_drive = true;
  } else if (const auto* out = cls.get_if<ErrorClass::SignedOut>()) {
    step.state = SyncState::SignedOut;
    step.reason = out->reason;
    step.exit = Exit::SignedOut;
  } else if (const auto* held = cls.get_if<ErrorClass::Blocked>()) {
    step.state = SyncState::Paused;
    step.reason = held->reason;
    step.wait = kHeldWait;
  } else if (cls.is<ErrorClass::UpdateRequired>()) {
    step.state = SyncState::Paused;
    step.reason = SyncReason::UpdateRequired;
    step.wait = kHeldWait;
  } else {
    // Failed must be the one class left here, as std::get throws for any other.
    const auto& failed = std::get<ErrorClass::Failed>(cls.value);
    step.state = SyncState::Error;
    step.message = failed.text;
    step.wait = backoff;
    step.backoff = next_backoff(backoff);
  }
  return step;
}

Instant next_periodic_scan(Instant last_scan) {
  // Beats are multiples of the period on the clock itself, so drives share them. A scan 1 s past a
  // beat waits the period less 1 s.
  const Duration into = last_scan.time_since_epoch() % kScanPeriod;
  return last_scan - into + kScanPeriod;
}

Duration idle_wait(std::int64_t now_ms, std::optional<std::int64_t> next_due_ms, std::optional<Duration> until_scan,
                   bool rescan) {
  Duration wait = kScanPeriod;
  if (until_scan) wait = std::clamp<Duration>(*until_scan, Duration::zero(), kScanPeriod);
  if (next_due_ms) {
    // An overdue time gives no wait instead of a negative one.
    const std::int64_t ms = std::clamp<std::int64_t>(*next_due_ms - now_ms, 0, kMaxDueWaitMs);
    wait = std::min<Duration>(wait, milliseconds(ms));
  }
  if (rescan) wait = std::min<Duration>(wait, kRescanCap);
  return wait;
}

DeferStep on_deferral(const StopDefer& defer, std::uint32_t repeats) {
  const auto delay = static_cast<std::int64_t>(defer.delay_ms);
  if (delay == 0 || defer.message == executor::storage_full().message) return {delay, false};
  // Bounds the shift, since `repeats` may far exceed the 63 bits available.
  const std::uint32_t doublings = std::min<std::uint32_t>(repeats, 20);
  // The inner max keeps a delay that already exceeds the cap from being shortened.
  return {std::min(delay << doublings, std::max(delay, kMaxDeferralMs)), repeats + 1 >= kLastingDeferral};
}

bool content_upload(const Op& op) {
  return op.visit([](const auto& o) {
    using T = std::decay_t<decltype(o)>;
    if constexpr (std::is_same_v<T, op::Upload>) return true;
    else if constexpr (std::is_same_v<T, op::CreateRemote> || std::is_same_v<T, op::RestoreRemote>)
      return o.node.kind == NodeKind::File;
    else return false;
  });
}

OpFailureStep on_op_error(const Error& error, const Op& op, std::int64_t now_ms) {
  OpFailureStep step;
  step.last_error = error.to_string();
  const HttpError* http = error.http();
  auto release = [&](std::int64_t delay) {
    step.disposition = Disposition::Release;
    step.due_ms = now_ms + delay;
  };
  // Other 403 codes, and downloads, must fall through to the later rules.
  if (http && http->status == 403 && http->code == "forbidden" && writes_to_service(op.kind())) {
    release(kReadOnlyMs);
    step.read_only_until = now_ms + kReadOnlyMs;
    return step;
  }
  if (http && http->status == 507) {
    release(kQuotaHoldMs);
    step.held_reason =
        http->code == "member_quota_exceeded" ? SyncReason::MemberQuotaExceeded : SyncReason::QuotaExceeded;
    step.held_until = now_ms + kQuotaHoldMs;
    return step;
  }
  if (auto code = error.policy_refusal()) {
    release(kPolicyMs);
    step.file_error = std::string(*code);
    return step;
  }
  if (http && http->status == 402) {
    release(kPlanLimitMs);
    step.file_error = "plan_limit";
    return step;
  }
  const ErrorClass cls = runner::classify(error);
  if (cls.is<ErrorClass::Offline>()) {
    step.disposition = Disposition::Fail;
    // The Offline class also covers answers such as 503, after which other operations may still
    // succeed.
    step.ends_batch = error.is(ErrorKind::Offline);
    return step;
  }
  if (cls.is<ErrorClass::Removed>() || cls.is<ErrorClass::Failed>()) {
    step.disposition = Disposition::Fail;
    step.file_error = step.last_error;
    return step;
  }
  // Signed out, held, update required.
  release(0);
  // The cause lies outside this operation, so it is due again at once and gets no file error.
  step.ends_batch = true;
  return step;
}

}  // namespace drive::runner
