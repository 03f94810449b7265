// The operation queue as the engine runs it over a real store file: queuing,
// claiming, the four ways an attempt ends, back-off, recovery and reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "drive/core/time.h"
#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;

constexpr std::int64_t kNow = 1'700'000'000'000;
// Groups in these tests commit by count or flush, never by their age.
constexpr std::chrono::milliseconds kNoAge = std::chrono::hours(24);

class Queue : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    eng = engine();
  }

  static Op download(const NodeState& n) { return Op::Download{n}; }
  static Op mark(const NodeState& n) { return Op::MarkSynced{n}; }

  // Queues `op` through another connection (as a reconciliation would).
  OpId put(const Op& op, std::int64_t at = kNow) {
    OpId id;
    commit_elsewhere([&](Staged& s) { id = s.enqueue(op, at); });
    return id;
  }
  PendingOp find(const OpId& id) {
    for (auto& op : queue())
      if (op.id == id) return op;
    ADD_FAILURE() << "no op " << id;
    return {};
  }
  bool queued(const OpId& id) {
    for (auto& op : queue())
      if (op.id == id) return true;
    return false;
  }
  // Claims exactly `id` (the only due operation).
  void claim(const OpId& id, std::int64_t now = kNow) {
    auto claimed = must(eng->claim_due(now, 1));
    ASSERT_EQ(claimed.size(), 1u);
    ASSERT_EQ(claimed[0].id, id);
  }

  std::unique_ptr<TestEngine> eng;
  NodeState a = file_node(root_of(ns), "a");
  NodeState b = file_node(root_of(ns), "b");
};

TEST_F(Queue, EnqueueDeduplicatesAgainstWaitingAndBusyOperations) {
  NodeState changed = a;
  changed.version = 2;
  NodeState other = a;
  other.version = 3;
  enum Busy { None, Equal, Different };
  struct Case {
    const char* name;
    bool twin;          // a pending op with the same key exists
    bool twin_equal;    // ... with the same payload
    Busy busy;          // an op of the node in flight
    // Expected queue after enqueue(download(a)), besides the busy op.
    bool twin_stays;
    bool new_op;
  };
  const Case cases[] = {
      {"neither", false, false, None, false, true},
      {"equal twin", true, true, None, true, false},
      {"different twin", true, false, None, false, true},
      {"equal busy", false, false, Equal, false, false},
      {"different busy", false, false, Different, false, true},
      {"twin and equal busy", true, false, Equal, false, false},
      {"twin and different busy", true, false, Different, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = connect();
    Staged s(must(store.snapshot(false)));
    std::optional<OpId> busy;
    if (c.busy != None) {
      busy = s.enqueue(c.busy == Equal ? download(a) : download(changed), kNow);
      ASSERT_EQ(s.claim_due(kNow, 10).size(), 1u);
    }
    std::optional<OpId> twin;
    if (c.twin) twin = s.enqueue(c.twin_equal ? download(a) : download(other), kNow - 5);
    const OpId got = s.enqueue(download(a), kNow);

    std::size_t expected = (busy ? 1u : 0u) + (c.twin_stays ? 1u : 0u) + (c.new_op ? 1u : 0u);
    EXPECT_EQ(s.ops().size(), expected);
    if (twin) {
      EXPECT_EQ(s.ops().count(*twin) != 0, c.twin_stays);
    }
    if (c.new_op) {
      const PendingOp& fresh = s.ops().at(got);
      EXPECT_EQ(fresh.state, OpState::Pending);
      EXPECT_EQ(fresh.created_at, kNow);
      EXPECT_EQ(fresh.next_attempt_at, kNow);
      EXPECT_EQ(fresh.attempts, 0u);
    } else if (c.twin_stays) {
      EXPECT_EQ(got, *twin);
    } else {
      EXPECT_EQ(got, *busy);
    }
  }
}

TEST_F(Queue, ClaimTakesDueCandidatesOnePerNodeUpToTheLimit) {
  NodeState c = file_node(root(), "c");
  NodeState held = file_node(root(), "held");
  const OpId a_late = put(mark(a), kNow - 10);
  const OpId a_first = put(download(a), kNow - 20);
  const OpId b_op = put(download(b), kNow - 15);
  const OpId c_future = put(download(c), kNow + 1);
  put(download(held), kNow - 30);
  {
    Store other = connect();
    ASSERT_TRUE(other.intend(Intent::Hold{held.id}, kNow).ok());
  }

  const std::int64_t gen = generation();
  EXPECT_TRUE(must(eng->claim_due(kNow, 0)).empty());
  EXPECT_TRUE(must(eng->claim_due(kNow - 100, 10)).empty());
  EXPECT_EQ(generation(), gen) << "an empty claim writes nothing";

  // The second op of node a does not count against the limit.
  auto claimed = must(eng->claim_due(kNow, 2));
  ASSERT_EQ(claimed.size(), 2u);
  EXPECT_EQ(claimed[0].id, a_first);
  EXPECT_EQ(claimed[1].id, b_op);
  for (const auto& op : claimed) {
    EXPECT_EQ(op.state, OpState::InFlight);
    EXPECT_EQ(op.claimed_at, kNow);
    EXPECT_EQ(find(op.id), op);
  }
  // a's other op waits while a is in flight; c is not due; held stays.
  EXPECT_TRUE(must(eng->claim_due(kNow, 10)).empty());
  EXPECT_EQ(find(a_late).state, OpState::Pending);
  EXPECT_EQ(find(c_future).state, OpState::Pending);

  // Once a's op is unresolved, a's pending op still waits; the unresolved one
  // is claimed when due.
  const std::int64_t retry_at = must(eng->fail(a_first, "boom", kNow));
  auto again = must(eng->claim_due(retry_at, 10));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].id, c_future);  // due since kNow + 1
  EXPECT_EQ(again[1].id, a_first);
  EXPECT_EQ(find(a_late).state, OpState::Pending);
}

TEST_F(Queue, FailBacksOffOneSecondDoublingUpToAnHour) {
  const OpId id = put(download(a));
  const std::int64_t expected_s[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3600, 3600, 3600};
  std::int64_t now = kNow;
  std::uint32_t attempts = 0;
  for (std::int64_t delay : expected_s) {
    claim(id, now);
    const std::int64_t at = must(eng->fail(id, "try " + std::to_string(++attempts), now));
    EXPECT_EQ(at - now, delay * 1000) << "attempt " << attempts;
    PendingOp op = find(id);
    EXPECT_EQ(op.state, OpState::Unresolved);
    EXPECT_EQ(op.attempts, attempts);
    EXPECT_EQ(op.last_error, "try " + std::to_string(attempts));
    EXPECT_EQ(op.claimed_at, std::nullopt);
    now = at;
  }
}

TEST_F(Queue, StepsRefuseUnknownAndIdleOperations) {
  const OpId idle = put(download(a));
  const OpId unknown;
  const std::int64_t gen = generation();
  auto text = [](const Status& s) { return s.ok() ? std::string("ok") : s.error().to_string(); };
  EXPECT_EQ(text(eng->complete(unknown, Outcome{})), "not found: pending op " + unknown.to_string());
  EXPECT_EQ(text(eng->release(unknown, kNow, "x")), "not found: pending op " + unknown.to_string());
  const std::string not_in_flight = "invalid value: op " + idle.to_string() + " is not in flight";
  EXPECT_EQ(text(eng->release(idle, kNow, "x")), not_in_flight);
  EXPECT_EQ(text(eng->reject(idle, Outcome{}.remove_node(Tree::Remote, a.id), "x", kNow)), not_in_flight);
  auto failed = eng->fail(idle, "x", kNow);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), not_in_flight);
  EXPECT_EQ(generation(), gen);
  EXPECT_EQ(must(connect().stats(kNow)).today, Counts{});
}

TEST_F(Queue, ReleaseReturnsTheOperationOrDropsItForAPendingTwin) {
  struct Case {
    const char* name;
    bool failed_before;
    bool twin;
  };
  const Case cases[] = {
      {"never failed, no twin", false, false},
      {"never failed, twin", false, true},
      // A stale unresolved operation must not block its node: released, it
      // is pending again and a newer plan of the same key replaces it.
      {"failed before, no twin", true, false},
      {"failed before, twin", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeState n = file_node(root(), c.name);
    const OpId id = put(download(n), kNow);
    claim(id);
    std::int64_t now = kNow;
    if (c.failed_before) {
      now = must(eng->fail(id, "first", kNow));
      claim(id, now);
    }
    std::optional<OpId> twin;
    if (c.twin) {
      NodeState newer = n;
      newer.version = 2;
      twin = put(download(newer), now);
    }
    must(eng->release(id, now + 5000, "file changed on this device"));
    if (c.twin) {
      EXPECT_FALSE(queued(id));
      EXPECT_EQ(find(*twin).state, OpState::Pending);
      EXPECT_EQ(find(*twin).attempts, 0u);
    } else {
      PendingOp op = find(id);
      EXPECT_EQ(op.state, OpState::Pending);
      EXPECT_EQ(op.attempts, c.failed_before ? 1u : 0u);
      EXPECT_EQ(op.next_attempt_at, now + 5000);
      EXPECT_EQ(op.last_error, "file changed on this device");
      EXPECT_EQ(op.claimed_at, std::nullopt);
    }
    must(eng->recover());
    for (const auto& op : queue()) must(connect().transaction(false, [&](Staged& s) { s.remove(op.id); }));
  }
}

TEST_F(Queue, AnUploadThatFailedOnceSyncsAfterTheFileIsSavedAgain) {
  NodeState saved = a;
  const OpId first = put(Op::Upload{saved, std::nullopt});
  claim(first);
  const std::int64_t retry = must(eng->fail(first, "http 503", kNow));
  claim(first, retry);
  // Saved again meanwhile: the executor gives the attempt back.
  must(eng->release(first, retry, "file changed on this device"));
  NodeState resaved = saved;
  resaved.content_hash = ContentHash::of("new");
  const OpId second = put(Op::Upload{resaved, std::nullopt}, retry);
  auto claimed = must(eng->claim_due(retry, 10));
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0].id, second);
  EXPECT_FALSE(queued(first));
}

TEST_F(Queue, CompleteMarksTheNodesOtherWaitingOperationsForReplanning) {
  const OpId up = put(Op::Upload{a, std::nullopt});
  claim(up);
  const OpId later = put(mark(a));
  must(eng->complete(up, Outcome{}.upsert(Tree::Synced, a)));
  EXPECT_TRUE(find(later).needs_replan);
  EXPECT_TRUE(must(eng->claim_due(kNow, 10)).empty());
  EXPECT_EQ(must(eng->next_attempt_at()), std::nullopt);
  // Planned again unchanged: claimable again, same id.
  EXPECT_EQ(put(mark(a)), later);
  EXPECT_FALSE(find(later).needs_replan);
  claim(later);
}

TEST_F(Queue, RetryNowAndNextAttemptAt) {
  EXPECT_EQ(must(eng->next_attempt_at()), std::nullopt);
  const std::int64_t gen = generation();
  EXPECT_EQ(must(eng->retry_now(kNow)), 0u);
  EXPECT_EQ(generation(), gen);

  NodeState c = file_node(root(), "c");
  NodeState held = file_node(root(), "held");
  const OpId a_op = put(download(a));
  const OpId a_waiting = put(mark(a), kNow);
  const OpId b_op = put(download(b), kNow + 50'000);
  put(download(held), kNow - 1);
  const OpId c_op = put(download(c), kNow + 90'000);
  must(connect().intend(Intent::Hold{held.id}, kNow));

  // The held node's operation never counts; operations in flight and those
  // waiting for a replan do not either.
  claim(a_op);
  commit_elsewhere([&](Staged& s) {
    PendingOp waiting = s.ops().at(a_waiting);
    waiting.needs_replan = true;
    s.put(waiting);
  });
  EXPECT_EQ(must(eng->next_attempt_at()), kNow + 50'000);
  const std::int64_t a_retry = must(eng->fail(a_op, "x", kNow));
  EXPECT_EQ(must(eng->next_attempt_at()), a_retry);
  commit_elsewhere([&](Staged& s) {
    PendingOp waiting = s.ops().at(a_waiting);
    waiting.needs_replan = false;
    s.put(waiting);
  });

  EXPECT_EQ(must(eng->retry_now(kNow)), 3u);  // a, b, c (the held op is due already)
  for (const OpId& id : {a_op, b_op, c_op}) EXPECT_EQ(find(id).next_attempt_at, kNow);
  EXPECT_EQ(must(eng->next_attempt_at()), kNow);
  claim(a_op, kNow);
  EXPECT_EQ(must(eng->retry_now(kNow - 10)), 4u) << "all but the one in flight";
}

TEST_F(Queue, TheParsedQueueIsKeptUntilAnotherCommitMovesTheGeneration) {
  for (const char* name : {"x", "y", "z"}) put(download(file_node(root(), name)));
  HookedStore& store = eng->store();
  const int reads = store.queue_reads;
  auto claimed = must(eng->claim_due(kNow, 10));
  ASSERT_EQ(claimed.size(), 3u);
  must(eng->fail(claimed[0].id, "x", kNow));
  must(eng->release(claimed[1].id, kNow, "y"));
  EXPECT_EQ(must(eng->next_attempt_at()), kNow);
  EXPECT_EQ(store.queue_reads, reads + 1) << "only the first step read the queue";

  // Another connection's commit: the next step reads the queue again and
  // sees what that commit queued.
  const OpId outside = put(download(a));
  auto pending = must(eng->pending());
  EXPECT_EQ(store.queue_reads, reads + 2);
  EXPECT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending, queue());
  must(eng->complete(claimed[2].id, Outcome{}));
  EXPECT_EQ(must(eng->pending()), queue());
  EXPECT_TRUE(queued(outside));
}

TEST_F(Queue, RecoverTurnsLeftoverClaimsIntoDueRetries) {
  std::vector<OpId> ids;
  for (const char* name : {"x", "y", "z"}) ids.push_back(put(download(file_node(root(), name)), kNow - 100));
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 3u);
  auto restarted = engine();
  EXPECT_EQ(must(restarted->recover()), 3u);
  for (const OpId& id : ids) {
    PendingOp op = find(id);
    EXPECT_EQ(op.state, OpState::Unresolved);
    EXPECT_EQ(op.next_attempt_at, kNow - 100);
    EXPECT_EQ(op.claimed_at, std::nullopt);
  }
  EXPECT_EQ(must(restarted->claim_due(kNow, 10)).size(), 3u);
  const std::int64_t gen = generation();
  EXPECT_EQ(must(engine()->recover()), 3u);
  EXPECT_EQ(must(engine()->recover()), 0u);
  EXPECT_EQ(generation(), gen + 1);
}

TEST_F(Queue, ARejectionThatChangesNothingWaitsOutTheBackOff) {
  commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Remote, a); });
  must(eng->load());
  const OpId id = put(download(a));
  claim(id);
  // The refetch found the service's record unchanged.
  must(eng->reject(id, Outcome{}.upsert(Tree::Remote, a), "version no longer matches", kNow));
  PendingOp op = find(id);
  EXPECT_EQ(op.state, OpState::Unresolved);
  EXPECT_EQ(op.attempts, 1u);
  EXPECT_EQ(op.last_error, "version no longer matches");
  EXPECT_EQ(op.next_attempt_at, kNow + 1000);
  EXPECT_EQ(eng->view(), fresh_view());

  // New facts: the operation leaves and the facts are recorded.
  claim(id, kNow + 1000);
  const OpId sibling = put(mark(a), kNow + 1000);
  NodeState moved = a;
  moved.version = 2;
  moved.name = "moved";
  must(eng->reject(id, Outcome{}.upsert(Tree::Remote, moved), "version no longer matches", kNow + 1000));
  EXPECT_FALSE(queued(id));
  EXPECT_TRUE(find(sibling).needs_replan);
  EXPECT_EQ(*eng->view().remote.find(a.id), moved);
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Queue, CompleteCountsTransfersAndConflictedCopies) {
  NodeState copy = file_node(root(), "a (conflicted copy)");
  IndexEntry entry = file_entry("a (conflicted copy)", copy.id, 300);
  entry.conflict_of = a.id;
  entry.conflict_reason = "edit";
  commit_elsewhere([&](Staged& s) {
    s.upsert_node(Tree::Local, copy);
    s.put_entry(entry);
  });
  must(eng->load());
  const OpId up = put(Op::CreateRemote{copy});
  const OpId down = put(download(b));
  const OpId marked = put(mark(a));
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 3u);
  must(eng->complete(up, Outcome{}.upsert(Tree::Synced, copy)));
  must(eng->complete(down, Outcome{}.entry(file_entry("b", b.id, 4000)).upsert(Tree::Local, b)));
  must(eng->complete(marked, Outcome{}.upsert(Tree::Synced, a)));
  Counts today = must(connect().stats(now_ms())).today;
  EXPECT_EQ(today.upload_files, 1);
  EXPECT_EQ(today.upload_bytes, 300);
  EXPECT_EQ(today.conflicts, 1);
  EXPECT_EQ(today.download_files, 1);
  EXPECT_EQ(today.download_bytes, 4000);
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(eng->view(), fresh_view());
}

// Grouped completions reach the file only together, at the flush or before
// the next other step, and the View has each of them at once.
TEST_F(Queue, GroupedCompletionsCommitTogetherBeforeTheNextStep) {
  NodeState x = file_node(root(), "x"), y = file_node(root(), "y"), z = file_node(root(), "z");
  const OpId dx = put(download(x)), dy = put(download(y)), dz = put(download(z)), da = put(download(a));
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 4u);
  const int commits = eng->store().commits;
  eng->group(kNoAge);
  must(eng->complete(dx, Outcome{}.upsert(Tree::Synced, x)));
  must(eng->complete(dy, Outcome{}.upsert(Tree::Synced, y)));
  EXPECT_EQ(eng->store().commits, commits);
  EXPECT_EQ(find(dx).state, OpState::InFlight);
  EXPECT_NE(eng->view().synced.find(y.id), nullptr);
  // Another step commits the group first, then itself.
  must(eng->fail(da, "offline", kNow));
  EXPECT_EQ(eng->store().commits, commits + 2);
  EXPECT_FALSE(queued(dx));
  EXPECT_FALSE(queued(dy));
  EXPECT_EQ(find(da).state, OpState::Unresolved);
  // Still grouping until the flush.
  must(eng->complete(dz, Outcome{}.upsert(Tree::Synced, z)));
  EXPECT_TRUE(queued(dz));
  must(eng->flush());
  EXPECT_FALSE(queued(dz));
  EXPECT_EQ(eng->view(), fresh_view());
  // A completion after the flush commits on its own again.
  const OpId db = put(download(b));
  claim(db);
  must(eng->complete(db, Outcome{}.upsert(Tree::Synced, b)));
  EXPECT_FALSE(queued(db));
}

// An engine that ends without its flush (a crash) loses only the group: its
// operations are claimed again after recover, and a flushed group is in
// the file for the next connection, with its counts.
TEST_F(Queue, AnUnflushedGroupIsLostAsInACrashAndAFlushedOneIsDurable) {
  NodeState x = file_node(root(), "x"), y = file_node(root(), "y");
  const OpId dx = put(download(x)), dy = put(download(y));
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 2u);
  eng->group(kNoAge);
  must(eng->complete(dx, Outcome{}.entry(file_entry("x", x.id, 10)).upsert(Tree::Synced, x)));
  must(eng->complete(dy, Outcome{}.entry(file_entry("y", y.id, 20)).upsert(Tree::Synced, y)));
  eng.reset();
  eng = engine();
  EXPECT_EQ(eng->view().synced.find(x.id), nullptr);
  EXPECT_EQ(must(eng->recover()), 2u);
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 2u);
  eng->group(kNoAge);
  must(eng->complete(dx, Outcome{}.entry(file_entry("x", x.id, 10)).upsert(Tree::Synced, x)));
  must(eng->complete(dy, Outcome{}.entry(file_entry("y", y.id, 20)).upsert(Tree::Synced, y)));
  must(eng->flush());
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(eng->view(), fresh_view());
  EXPECT_NE(fresh_view().synced.find(y.id), nullptr);
  Counts today = must(connect().stats(now_ms())).today;
  EXPECT_EQ(today.download_files, 2);
  EXPECT_EQ(today.download_bytes, 30);
}

// What a commit records must reach the disk first: the hook runs before
// every commit that writes, and when it fails the group is not committed
// (its operations stay in flight, as in a crash) and the View forgets it.
TEST_F(Queue, TheHookBeforeACommitRunsFirstAndItsFailureCommitsNothing) {
  NodeState x = file_node(root(), "x"), y = file_node(root(), "y");
  const OpId dx = put(download(x)), dy = put(download(y));
  ASSERT_EQ(must(eng->claim_due(kNow, 10)).size(), 2u);
  std::vector<int> commits_seen;
  bool failing = true;
  eng->before_commit([&]() -> Status {
    commits_seen.push_back(eng->store().commits);
    if (failing) return Error::io_from_errno(EIO);
    return {};
  });
  eng->group(kNoAge);
  must(eng->complete(dx, Outcome{}.upsert(Tree::Synced, x)));
  must(eng->complete(dy, Outcome{}.upsert(Tree::Synced, y)));
  const int commits = eng->store().commits;
  EXPECT_FALSE(eng->flush().ok());
  EXPECT_EQ(eng->store().commits, commits);
  EXPECT_EQ(find(dx).state, OpState::InFlight);
  EXPECT_EQ(find(dy).state, OpState::InFlight);
  EXPECT_EQ(eng->view().synced.find(x.id), nullptr);
  ASSERT_EQ(commits_seen.size(), 1u);

  failing = false;
  must(eng->fail(dx, "offline", kNow));
  EXPECT_EQ(eng->store().commits, commits + 1);
  EXPECT_EQ(commits_seen.back(), commits);  // before, not after
  EXPECT_EQ(find(dx).state, OpState::Unresolved);
}

// A long group commits itself once it holds kGroupLimit completions.
TEST_F(Queue, AGroupCommitsItselfWhenFull) {
  std::vector<std::pair<OpId, NodeState>> ops;
  for (std::size_t i = 0; i < kGroupLimit + 1; ++i) {
    NodeState n = file_node(root(), "f" + std::to_string(i));
    ops.emplace_back(put(download(n)), n);
  }
  ASSERT_EQ(must(eng->claim_due(kNow, 1000)).size(), ops.size());
  eng->group(kNoAge);
  for (const auto& [id, n] : ops) must(eng->complete(id, Outcome{}.upsert(Tree::Synced, n)));
  const auto left = queue();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, ops.back().first);
  must(eng->flush());
  EXPECT_TRUE(queue().empty());
}

}  // namespace
}  // namespace drive
