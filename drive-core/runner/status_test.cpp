/*
 * Tests for the status JSON, the state names, the capped file error list and the status rules. The
 * JSON tests compare whole dumped strings, so a renamed, missing or reordered member fails them.
 * The rule tests are mostly tables whose rows print their label on failure, and several rows match
 * more than one rule on purpose to pin which one wins. Everything runs on values built in place,
 * with fixed times and no runner.
 */
#include "drive/runner/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/runner/file_errors.h"
#include "drive/runner/runner_config.h"
#include "drive/runner/status_rules.h"

namespace drive {
namespace {

// Must be a well-formed id: ns_id() dereferences the parse result unchecked.
const char* const kNs = "0190a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";
// Milliseconds since the Unix epoch; the 123 at the end shows that the JSON keeps the fraction.
const std::int64_t kAt = 1'700'000'000'123;  // 2023-11-14T22:13:20.123Z

NamespaceId ns_id() { return *NamespaceId::from_str(kNs); }

std::string dump(const NamespaceStatus& s) {
  json::Json j = s;
  return j.dump();
}

// The stats member of a status that has counted nothing, shared by both JSON tests. It comes last
// in the object, so each test adds only the closing brace.
const std::string kZeroStats =
    R"("stats":{"today":{"uploadBytes":0,"downloadBytes":0,"uploadFiles":0,"downloadFiles":0,"conflicts":0},)"
    R"("week":{"uploadBytes":0,"downloadBytes":0,"uploadFiles":0,"downloadFiles":0,"conflicts":0},)"
    R"("total":{"uploadBytes":0,"downloadBytes":0,"uploadFiles":0,"downloadFiles":0,"conflicts":0},)"
    R"("lastFullSync":null})";

TEST(NamespaceStatusJson, FirstStatusWritesEveryMemberInOrderWithExplicitNulls) {
  RunnerConfig config;
  config.identity.namespace_id = ns_id();
  // C3 A9 is a valid UTF-8 é and must survive; the lone FF is not valid UTF-8 and must come out as
  // the replacement character U+FFFD, since JSON text has to be valid Unicode.
  config.folder = "/home/u/Ulo Drive/Team \xC3\xA9\xFF";
  config.organization_id = "org-1";
  config.organization_name = "Acme";
  config.kind = "team";
  NamespaceStatus s = initial_status(config);
  EXPECT_EQ(dump(s), std::string(R"({"namespaceId":")") + kNs +
                         R"(","organizationId":"org-1","organizationName":"Acme","kind":"team","driveName":null,)"
                         R"("folder":"/home/u/Ulo Drive/Team é�","state":"starting","reason":null,"message":null,)"
                         R"("uploads":0,"downloads":0,"pending":0,"blocked":0,"conflicts":0,"errors":[],)"
                         R"("lastSyncedAt":null,"excluded":0,"removing":false,"cleared":false,)" +
                         kZeroStats + "}");
}

// The counters run from 1 to 6, each different, so two swapped members would show up. They need
// not agree with each other (4 blocked of 3 pending), because the writer copies them without
// checks.
TEST(NamespaceStatusJson, FilledStatusWritesNamesTimesAndErrorsInPathOrder) {
  NamespaceStatus s;
  s.namespace_id = ns_id();
  s.organization_id = "org-1";
  s.organization_name = "Acme";
  s.kind = "personal";
  s.drive_name = "Mine";
  s.folder = "/d";
  s.state = SyncState::Paused;
  s.reason = SyncReason::MemberQuotaExceeded;
  s.message = "offline: timeout";
  s.uploads = 1;
  s.downloads = 2;
  s.pending = 3;
  s.blocked = 4;
  s.conflicts = 5;
  FileErrors errors;
  // Recorded in reverse path order: "a" comes second and one millisecond later, yet has to be
  // listed first, which shows that the list sorts by path and not by time.
  errors.record("b/x", "too_large", kAt);
  errors.record("a", "unreadable", kAt + 1);
  s.errors = errors.list();
  s.last_synced_at = kAt;
  s.excluded = 6;
  s.removing = true;
  s.cleared = true;
  EXPECT_EQ(dump(s), std::string(R"({"namespaceId":")") + kNs +
                         R"(","organizationId":"org-1","organizationName":"Acme","kind":"personal","driveName":"Mine",)"
                         R"("folder":"/d","state":"paused","reason":"member_quota_exceeded","message":"offline: timeout",)"
                         R"("uploads":1,"downloads":2,"pending":3,"blocked":4,"conflicts":5,"errors":[)"
                         R"({"path":"a","message":"unreadable","at":"2023-11-14T22:13:20.124Z"},)"
                         R"({"path":"b/x","message":"too_large","at":"2023-11-14T22:13:20.123Z"}],)"
                         R"("lastSyncedAt":"2023-11-14T22:13:20.123Z","excluded":6,"removing":true,"cleared":true,)" +
                         kZeroStats + "}");
}

// Spells the names out again instead of reading the table under test, so a change in its order or
// spelling fails here. Both directions are checked for each value.
TEST(SyncStateNames, FollowTheValueOrder) {
  const char* names[] = {"starting", "up_to_date", "syncing",    "paused",    "offline",
                         "error",    "removed",    "signed_out", "not_synced"};
  for (std::uint8_t i = 0; i < 9; ++i) {
    EXPECT_EQ(to_string(static_cast<SyncState>(i)), names[i]);
    EXPECT_EQ(parse_sync_state(names[i]), static_cast<SyncState>(i));
  }
  // Parsing is case-sensitive.
  EXPECT_EQ(parse_sync_state("Paused"), std::nullopt);
}

// Fills the list to its cap of 50 and checks what each further record drops. The steps build on
// one another: p00 goes first, then p01.
TEST(FileErrorsCap, FullMapDropsTheFirstPathForANewOneAndReplacesAHeldOne) {
  FileErrors errors;
  for (int i = 0; i < 50; ++i) {
    char path[8];
    // Two digits keep path order equal to number order, p00 to p49, so the path dropped first is
    // known.
    std::snprintf(path, sizeof path, "p%02d", i);
    errors.record(path, "unreadable", kAt + i);
  }
  ASSERT_EQ(errors.size(), 50u);

  errors.record("p10", "plan_limit", kAt + 100);  // held path: replaced, nothing dropped
  EXPECT_EQ(errors.size(), 50u);
  EXPECT_TRUE(errors.contains("p00"));
  EXPECT_EQ(errors.map().at("p10").message, "plan_limit");
  EXPECT_EQ(errors.map().at("p10").at, kAt + 100);

  errors.record("p50", "infected", kAt + 101);  // new path: the first path goes
  EXPECT_EQ(errors.size(), 50u);
  EXPECT_FALSE(errors.contains("p00"));
  EXPECT_TRUE(errors.contains("p50"));

  // The dropped path must be chosen among the held ones, before the new one goes in. Were it
  // chosen afterwards, "a" would be first in the map and drop itself.
  errors.record("a", "too_large", kAt + 102);  // a new path that sorts first still gets in
  EXPECT_EQ(errors.size(), 50u);
  EXPECT_FALSE(errors.contains("p01"));
  EXPECT_EQ(errors.list().front().path, "a");

  EXPECT_TRUE(errors.remove("a"));
  EXPECT_FALSE(errors.remove("a"));
  EXPECT_EQ(errors.size(), 49u);
}

NodeState node(NodeKind kind) {
  NodeState n;
  n.name = "n";
  n.kind = kind;
  return n;
}

// Only the payload is set, as it is the only part of a pending op that the counting reads.
PendingOp queued(Op op) {
  PendingOp p;
  p.payload = std::move(op);
  return p;
}

TEST(QueueCounting, CountsTransfersOfFilesAndServiceWritesWhileReadOnly) {
  const NodeState file = node(NodeKind::File), folder = node(NodeKind::Folder);
  std::vector<PendingOp> ops = {
      queued(Op::Upload{file, std::nullopt}),   // upload, write
      queued(Op::CreateRemote{file}),           // upload, write
      queued(Op::CreateRemote{folder}),         // write only
      queued(Op::RestoreRemote{file}),          // upload, write
      queued(Op::RestoreRemote{folder}),        // write only
      queued(Op::Download{file}),               // download
      queued(Op::CreateLocal{file}),            // download
      queued(Op::CreateLocal{folder}),          // neither
      queued(Op::MoveRemote{NodeId(), std::nullopt, "x", 1}),  // write
      queued(Op::DeleteRemote{NodeId(), 1}),    // write
      queued(Op::DeleteLocal{NodeId()}),
      queued(Op::Evict{NodeId()}),
  };
  // The counts are uploads, downloads, pending and blocked. Uploads are Upload plus the file forms
  // of CreateRemote and RestoreRemote, 3; downloads are Download and the file CreateLocal, 2. The
  // same queue read-only blocks the 7 writes: Upload, two creates, two restores, the move and the
  // delete.
  EXPECT_EQ(runner::count_queue(ops, false), (runner::QueueCounts{3, 2, 12, 0}));
  EXPECT_EQ(runner::count_queue(ops, true), (runner::QueueCounts{3, 2, 12, 7}));
  EXPECT_EQ(runner::count_queue({}, true), (runner::QueueCounts{}));
}

// The first row meets three rules at once: a hold with uploads, all 3 ops blocked, and 5 errors
// for 3 ops. The hold has to win. Later rows take away one condition at a time to reach the rules
// below it.
TEST(CycleEndState, FirstMatchingRuleWins) {
  using runner::QueueCounts;
  using runner::StateChoice;
  const std::optional<SyncReason> none;
  const std::optional<SyncReason> quota = SyncReason::QuotaExceeded;
  struct Case {
    const char* what;
    std::optional<SyncReason> held;
    QueueCounts counts;  // uploads, downloads, pending, blocked
    std::size_t errors;
    std::size_t left_out;  // items out of sync for their names
    StateChoice expected;
  };
  // File errors alone do not spoil an empty queue: 7 errors with nothing pending is still
  // UpToDate. An item left out does turn it into Error, but only once the queue is empty; with 2
  // queued and 1 error the state stays Syncing.
  const Case cases[] = {
      {"held with uploads", quota, {1, 0, 3, 3}, 5, 0, {SyncState::Paused, quota, false}},
      {"held without uploads falls through", quota, {0, 1, 1, 0}, 0, 0, {SyncState::Syncing, none, false}},
      {"all blocked", none, {1, 0, 2, 2}, 0, 0, {SyncState::Paused, SyncReason::ReadOnly, false}},
      {"some blocked", none, {1, 1, 3, 2}, 0, 0, {SyncState::Syncing, none, false}},
      {"3 queued, 3 failures", none, {0, 0, 3, 0}, 3, 0, {SyncState::Error, none, false}},
      {"3 queued, 4 failures", none, {0, 0, 3, 0}, 4, 0, {SyncState::Error, none, false}},
      {"3 queued, 2 failures", none, {0, 0, 3, 0}, 2, 0, {SyncState::Syncing, none, false}},
      {"nothing queued", none, {}, 7, 0, {SyncState::UpToDate, none, true}},
      {"nothing queued while held", quota, {}, 0, 0, {SyncState::UpToDate, none, true}},
      {"nothing queued, an item left off disk", none, {}, 1, 1, {SyncState::Error, none, true}},
      {"2 queued, an item left off disk", none, {0, 0, 2, 0}, 1, 1, {SyncState::Syncing, none, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::cycle_end_state(c.held, c.counts, c.errors, c.left_out), c.expected) << c.what;
  }
}

// The first check has both a hold and read-only set, so it proves the order and not just the
// values.
TEST(BatchReason, HoldThenReadOnlyThenNone) {
  EXPECT_EQ(runner::batch_reason(SyncReason::QuotaExceeded, true), SyncReason::QuotaExceeded);
  EXPECT_EQ(runner::batch_reason(std::nullopt, true), SyncReason::ReadOnly);
  EXPECT_EQ(runner::batch_reason(std::nullopt, false), std::nullopt);
}

// The cases rely on root, a and b being different ids although all are default-constructed: {a, b}
// has to count as 2 exclusions.
TEST(ExclusionSummary, RemovingAndClearedFollowTheRootAndTheLocalTree) {
  const NodeId root;
  const NodeId a, b;
  NodeMap empty, only_root, with_item;
  only_root[root] = NodeState{root, std::nullopt, "", NodeKind::Folder, {}, {}, 0};
  with_item = only_root;
  with_item[a] = NodeState{a, root, "a", NodeKind::File, {}, {}, 0};
  struct Case {
    const char* what;
    std::set<NodeId> excluded;
    std::uint32_t pending;
    // Points at the maps above, which outlive the table.
    const NodeMap* local;
    runner::ExclusionSummary expected;
  };
  // Cleared needs three things together: the root excluded, nothing pending, and a local tree that
  // is empty or holds just the root. The "items left" and "work queued" rows each break one of
  // them.
  const Case cases[] = {
      {"two folders", {a, b}, 0, &with_item, {2, false, false}},
      {"root and one folder, empty tree", {root, a}, 0, &empty, {1, true, true}},
      {"root, only the root left", {root}, 0, &only_root, {0, true, true}},
      {"root, items left", {root}, 0, &with_item, {0, true, false}},
      {"root, work queued", {root}, 1, &empty, {0, true, false}},
      {"nothing excluded", {}, 0, &empty, {0, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::exclusion_summary(root, c.excluded, c.pending, *c.local), c.expected) << c.what;
  }
}

TEST(Stalled, PausedOfflineAndTheHoldingReasons) {
  EXPECT_TRUE(runner::stalled(true, SyncState::Syncing, std::nullopt));
  EXPECT_TRUE(runner::stalled(false, SyncState::Offline, std::nullopt));
  EXPECT_FALSE(runner::stalled(false, SyncState::Error, std::nullopt));
  // A pause without a reason is not a stall.
  EXPECT_FALSE(runner::stalled(false, SyncState::Paused, std::nullopt));
  const SyncReason holding[] = {SyncReason::User,           SyncReason::MfaRequired,     SyncReason::PasswordExpired,
                                SyncReason::IpNotAllowed,   SyncReason::UpdateRequired,  SyncReason::MemberSuspended,
                                SyncReason::OrganizationSuspended};
  for (SyncReason r : holding) EXPECT_TRUE(runner::stalled(false, SyncState::Paused, r)) << to_string(r);
  // These pauses must not stall the runner, even though it publishes Paused for them.
  const SyncReason other[] = {SyncReason::QuotaExceeded, SyncReason::MemberQuotaExceeded, SyncReason::ReadOnly};
  for (SyncReason r : other) EXPECT_FALSE(runner::stalled(false, SyncState::Paused, r)) << to_string(r);
  EXPECT_FALSE(runner::stalled(false, SyncState::Syncing, SyncReason::User)) << "only a published pause counts";
}

}  // namespace
}  // namespace drive
