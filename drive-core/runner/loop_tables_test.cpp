/*
 * Checks the runner's decision tables row by row, with times passed in as plain numbers, so
 * nothing here sleeps or reads a clock. The back-off tests feed each result into the next call, as
 * the loop would; the other tables are judged one call at a time. Expected values are partly
 * literal and partly the constants of loop_tables.h, so changing a constant may need a change here
 * too.
 */
#include "drive/runner/loop_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "drive/core/http_error.h"
#include "drive/runner/error_class.h"

namespace drive::runner {
namespace {

using std::chrono::seconds;

// With no code given, the status alone has to decide.
Error http(std::uint16_t status, std::string code = "") {
  HttpError e;
  e.status = status;
  e.code = std::move(code);
  return Error::http(std::move(e));
}

// Empty ids and no hash are enough, because the tables look at the operation's type and the node's
// kind, not at which node it is.
NodeState node(NodeKind kind) { return NodeState{NodeId(), NodeId(), "n", kind, std::nullopt, std::nullopt, 1}; }

// Each failure waits the current back-off and hands on the doubled one, so the first wait is 1 s
// and not 2. After 32 the double, 64, is cut to 60.
TEST(LoopTables, RunnerBackoffDoublesToSixtySeconds) {
  std::vector<long> waits;
  Duration b = kFirstBackoff;
  for (int i = 0; i < 9; ++i) {
    const FailureStep step = on_cycle_failure(ErrorClass{ErrorClass::Offline{"down"}}, b);
    waits.push_back(std::chrono::duration_cast<seconds>(*step.wait).count());
    b = step.backoff;
  }
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

// The same sequence by the other formula, which caps at 30 s and then doubles. The sleep is
// recorded before stepping, so it too starts at 1 s.
TEST(LoopTables, PollBackoffSequence) {
  std::vector<long> sleeps;
  Duration b = kFirstBackoff;
  for (int i = 0; i < 9; ++i) {
    sleeps.push_back(std::chrono::duration_cast<seconds>(b).count());
    b = next_poll_backoff(b);
  }
  EXPECT_EQ(sleeps, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

// 408 and 429 are transient although they are 4xx answers, and 507 is not although it is a 5xx
// one. A rule by hundreds would get these rows wrong.
TEST(LoopTables, TransientFailures) {
  struct Case {
    Error e;
    bool transient;
  } cases[] = {{Error::offline("x"), true}, {http(408), true},        {http(429), true},
               {http(500), true},           {http(503), true},        {http(507), false},
               {http(404), false},          {http(400), false},       {Error::io(5, "x"), false},
               {Error::signed_out("device_revoked"), false}};
  for (const auto& c : cases) EXPECT_EQ(transient(c.e), c.transient) << c.e;
}

TEST(LoopTables, CycleFailureByClass) {
  // 8 s lies between the first back-off and the cap, so a doubled value (16) and an untouched one
  // (8) can be told apart.
  const Duration b = seconds(8);
  struct Case {
    ErrorClass cls;
    SyncState state;
    std::optional<SyncReason> reason;
    std::optional<Duration> wait;
    Duration backoff;
    std::optional<Exit> exit;
  } cases[] = {
      {{ErrorClass::Offline{"t"}}, SyncState::Offline, std::nullopt, b, seconds(16), std::nullopt},
      {{ErrorClass::Failed{"t"}}, SyncState::Error, std::nullopt, b, seconds(16), std::nullopt},
      {{ErrorClass::Removed{}}, SyncState::Removed, SyncReason::AccessRemoved, std::nullopt, b, Exit::Removed},
      {{ErrorClass::SignedOut{SyncReason::DeviceWiped}}, SyncState::SignedOut, SyncReason::DeviceWiped, std::nullopt, b,
       Exit::SignedOut},
      // Holds neither use nor change the back-off.
      {{ErrorClass::Blocked{SyncReason::MfaRequired}}, SyncState::Paused, SyncReason::MfaRequired, kHeldWait, b,
       std::nullopt},
      {{ErrorClass::UpdateRequired{}}, SyncState::Paused, SyncReason::UpdateRequired, kHeldWait, b, std::nullopt},
  };
  // Rows with an exit have no wait, and rows with a wait have no exit: the loop either ends or
  // tries again.
  for (const auto& c : cases) {
    const FailureStep s = on_cycle_failure(c.cls, b);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.reason, c.reason);
    EXPECT_EQ(s.wait, c.wait);
    EXPECT_EQ(s.backoff, c.backoff);
    EXPECT_EQ(s.exit, c.exit);
    // These two flags are derived from the class, so a row for another class also proves that they
    // stay off.
    EXPECT_EQ(s.was_offline, c.cls.is<ErrorClass::Offline>());
    EXPECT_EQ(s.remove_drive, c.cls.is<ErrorClass::Removed>());
  }
  EXPECT_EQ(on_cycle_failure({ErrorClass::Offline{"no route"}}, b).message, "no route");
}

// The due time is a point on the clock in milliseconds, while the time until the scan is a length;
// mixing them up would make the 5,000 ms rows fail.
TEST(LoopTables, IdleWait) {
  const std::int64_t now = 1'000'000;
  EXPECT_EQ(idle_wait(now, std::nullopt, std::nullopt, false), kScanPeriod);
  EXPECT_EQ(idle_wait(now, std::nullopt, seconds(500), false), seconds(500));
  // A scan 300 s overdue is wanted now, and so is an operation 5 s overdue below.
  EXPECT_EQ(idle_wait(now, std::nullopt, -seconds(300), false), Duration::zero());
  EXPECT_EQ(idle_wait(now, now + 5000, kScanPeriod, false), std::chrono::milliseconds(5000));
  EXPECT_EQ(idle_wait(now, now - 5000, kScanPeriod, false), Duration::zero());
  // The due time is 10,000 s away and no scan is planned, yet the wait still ends after one
  // period.
  EXPECT_EQ(idle_wait(now, now + 10'000'000, std::nullopt, false), kScanPeriod);
  EXPECT_EQ(idle_wait(now, std::nullopt, kScanPeriod, true), kRescanCap);
  // A rescan only shortens the wait: the operation due in 1 s comes before the rescan cap.
  EXPECT_EQ(idle_wait(now, now + 1000, kScanPeriod, true), std::chrono::milliseconds(1000));
}

// Drives that scanned at different moments of one period scan next on the
// same beat, and none waits longer than a period for it.
TEST(LoopTables, PeriodicScansOfAllDrivesShareOneBeat) {
  // The beat has to be a whole multiple of the period since the clock's epoch, because that is
  // what the function aligns to. Being 4,000 periods in leaves room for the scan 1 s before it.
  const Instant beat = Instant{} + kScanPeriod * 4000;
  struct Case {
    Duration scanned;  // after `beat`
    Duration next;     // after `beat`
  };
  // With a 600 s period, scans at 0, 1 and 599 s all lead to the beat at 600. One exactly at 600 s
  // waits for 1,200, and one a second before the beat is followed by the beat itself.
  for (const Case c : {Case{Duration::zero(), kScanPeriod}, Case{seconds(1), kScanPeriod}, Case{seconds(599), kScanPeriod},
                       Case{seconds(600), kScanPeriod * 2}, Case{-seconds(1), Duration::zero()}}) {
    SCOPED_TRACE(std::chrono::duration_cast<seconds>(c.scanned).count());
    const Instant last = beat + c.scanned;
    EXPECT_EQ(next_periodic_scan(last), beat + c.next);
    // A result equal to the last scan would make the next one due at once, again and again.
    EXPECT_GT(next_periodic_scan(last), last);
    EXPECT_LE(next_periodic_scan(last) - last, kScanPeriod);
  }
}

// `repeats` counts the deferrals before this one, so a value of 2 is the third in a row, the first
// to be called lasting.
TEST(LoopTables, RepeatedDeferralsBackOffAndLast) {
  const StopDefer obstructed = executor::changed("something already exists at that path");
  struct Row {
    StopDefer defer;
    std::uint32_t repeats;
    std::int64_t delay_ms;
    bool lasting;
  };
  // The delay is 1,000 ms shifted by the repeats: 1,000, 2,000, 4,000, and 8,000 after three.
  // After nine it would be 512,000, which the cap cuts down. The count near UINT32_MAX checks that
  // the shift itself stays bounded.
  const std::vector<Row> rows = {
      {obstructed, 0, 1000, false},
      {obstructed, 1, 2000, false},
      {obstructed, 2, 4000, true},
      {obstructed, 9, kMaxDeferralMs, true},
      {obstructed, UINT32_MAX - 1, kMaxDeferralMs, true},
      {executor::wait("waiting for the folder on disk"), 3, 8000, true},
      // Ended by a resume or by room in the cache, not by time.
      {executor::paused(), 9, 0, false},
      {executor::storage_full(), 9, 60'000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.defer.message + " after " + std::to_string(r.repeats));
    const DeferStep step = on_deferral(r.defer, r.repeats);
    EXPECT_EQ(step.delay_ms, r.delay_ms);
    EXPECT_EQ(step.lasting, r.lasting);
  }
}

// The error table crossed with operation kinds.
TEST(LoopTables, OperationErrorTable) {
  // Not zero, so a due time given without adding the current time would show.
  const std::int64_t now = 50'000;
  const Op upload{op::Upload{node(NodeKind::File), std::nullopt}};
  const Op create_file{op::CreateRemote{node(NodeKind::File)}};
  const Op create_folder{op::CreateRemote{node(NodeKind::Folder)}};
  const Op download{op::Download{node(NodeKind::File)}};
  const Op move_local{op::MoveLocal{NodeId(), NodeId(), "n"}};
  // A 403 on an upload whose code is not "forbidden": it must be reported for the file and must
  // not turn the drive read-only.
  HttpError infected;
  infected.status = 403;
  infected.code = "file_infected";
  const Error policy = Error::http(infected);

  // Times are milliseconds after `now`: 900,000 is 15 minutes, 3,600,000 one hour and 21,600,000
  // six hours. The 0 in the Fail rows is a filler.
  struct Case {
    const char* name;
    Error e;
    Op op;
    Disposition d;
    std::int64_t due;
    std::optional<std::string> file_error;
    std::optional<std::int64_t> read_only;
    std::optional<SyncReason> held;
    bool ends;
  } cases[] = {
      {"403 on a service write", http(403, "forbidden"), upload, Disposition::Release, now + 900'000, std::nullopt,
       now + 900'000, std::nullopt, false},
      {"403 on a folder creation", http(403, "forbidden"), create_folder, Disposition::Release, now + 900'000,
       std::nullopt, now + 900'000, std::nullopt, false},
      {"403 on a download is lasting", http(403, "forbidden"), download, Disposition::Fail, 0, "=",
       std::nullopt, std::nullopt, false},
      {"507 quota", http(507, "quota_exceeded"), upload, Disposition::Release, now + 900'000, std::nullopt,
       std::nullopt, SyncReason::QuotaExceeded, false},
      {"507 member quota", http(507, "member_quota_exceeded"), create_file, Disposition::Release, now + 900'000,
       std::nullopt, std::nullopt, SyncReason::MemberQuotaExceeded, false},
      {"policy refusal", policy, upload, Disposition::Release, now + 21'600'000, "infected", std::nullopt,
       std::nullopt, false},
      {"402", http(402, "payment_required"), upload, Disposition::Release, now + 3'600'000, "plan_limit",
       std::nullopt, std::nullopt, false},
      {"offline ends the batch", Error::offline("down"), download, Disposition::Fail, 0, std::nullopt, std::nullopt,
       std::nullopt, true},
      {"503 fails only the op", http(503), upload, Disposition::Fail, 0, std::nullopt, std::nullopt, std::nullopt,
       false},
      {"429 fails only the op", http(429), move_local, Disposition::Fail, 0, std::nullopt, std::nullopt, std::nullopt,
       false},
      {"404 is a file error", http(404, "not_found"), download, Disposition::Fail, 0, "=",
       std::nullopt, std::nullopt, false},
      {"io is a file error", Error::io(13, "denied"), move_local, Disposition::Fail, 0,
       "=", std::nullopt, std::nullopt, false},
      {"signed out ends the batch", Error::signed_out("device_revoked"), upload, Disposition::Release, now,
       std::nullopt, std::nullopt, std::nullopt, true},
      {"held ends the batch", http(403, "mfa_enrollment_required"), download, Disposition::Release, now, std::nullopt,
       std::nullopt, std::nullopt, true},
      {"426 ends the batch", http(426, "upgrade_required"), download, Disposition::Release, now, std::nullopt,
       std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpFailureStep s = on_op_error(c.e, c.op, now);
    EXPECT_EQ(s.disposition, c.d);
    // Only a release carries a due time; on a failure the function leaves it unset.
    if (c.d == Disposition::Release) {
      EXPECT_EQ(s.due_ms, c.due);
    }
    EXPECT_EQ(s.last_error, c.e.to_string());
    // "=": the error's display text.
    EXPECT_EQ(s.file_error, c.file_error == "=" ? std::optional<std::string>(c.e.to_string()) : c.file_error);
    EXPECT_EQ(s.read_only_until, c.read_only);
    EXPECT_EQ(s.held_reason, c.held);
    // Only the presence of the hold's end is compared, not its value.
    EXPECT_EQ(s.held_until.has_value(), c.held.has_value());
    EXPECT_EQ(s.ends_batch, c.ends);
  }
}

// Creating and restoring count only for files, as a folder has no content to send; a download
// moves content the other way.
TEST(LoopTables, ContentUploads) {
  EXPECT_TRUE(content_upload(Op{op::Upload{node(NodeKind::File), std::nullopt}}));
  EXPECT_TRUE(content_upload(Op{op::CreateRemote{node(NodeKind::File)}}));
  EXPECT_TRUE(content_upload(Op{op::RestoreRemote{node(NodeKind::File)}}));
  EXPECT_FALSE(content_upload(Op{op::CreateRemote{node(NodeKind::Folder)}}));
  EXPECT_FALSE(content_upload(Op{op::Download{node(NodeKind::File)}}));
}

}  // namespace
}  // namespace drive::runner
