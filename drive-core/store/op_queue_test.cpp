/*
 * Tests the queue's transitions through Staged, which applies each call to a view of the
 * operations and records the writes it causes. Most tests start from an empty snapshot and check
 * ids, states and times after a few calls. The last one runs random calls in real store
 * transactions and compares the reloaded queue with the view. Times are plain numbers passed by
 * the tests, so backoff is checked without waiting.
 */
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

// The version changes the payload but not the dedupe key, so upload(1) and upload(1, 2) are two
// plans of the same key. The name in move_local plays the same part.
Op upload(std::uint32_t n, std::int64_t version = 1) {
  return Op::Upload{file(n, std::nullopt, version), std::nullopt};
}
Op move_local(std::uint32_t n, std::string name) { return Op::MoveLocal{nid(n), std::nullopt, std::move(name)}; }

std::vector<Write> writes_since(const Staged& s, std::size_t from) {
  return std::vector<Write>(s.writes().begin() + static_cast<std::ptrdiff_t>(from), s.writes().end());
}

// Claims the one entry due first at `now`.
OpId claim_one(Staged& s, std::int64_t now = 0) {
  // An empty claim is reported with EXPECT, since ASSERT cannot be used in a function that returns
  // a value; the default id below then avoids indexing an empty vector.
  auto claimed = s.claim_due(now, 1);
  EXPECT_EQ(claimed.size(), 1u);
  return claimed.empty() ? OpId() : claimed[0].id;
}

TEST(Queue, EnqueueDeduplicates) {
  Staged s{Snapshot{}};
  OpId a = s.enqueue(upload(1), 10);
  // The repeat at 20 returns the first id and adds no write, and the entry keeps its creation time
  // of 10.
  EXPECT_EQ(s.enqueue(upload(1), 20), a);
  EXPECT_EQ(s.writes().size(), 1u);
  const PendingOp& entry = s.ops().at(a);
  EXPECT_EQ(entry.state, OpState::Pending);
  EXPECT_EQ(entry.created_at, 10);
  EXPECT_EQ(entry.next_attempt_at, 10);
  EXPECT_EQ(s.pending_for("upload:" + nid(1).to_string()), &entry);

  // A changed plan of the same key on an idle node replaces the entry.
  OpId m1 = s.enqueue(move_local(2, "a"), 0);
  std::size_t before = s.writes().size();
  OpId m2 = s.enqueue(move_local(2, "b"), 0);
  EXPECT_NE(m1, m2);
  auto w = writes_since(s, before);
  ASSERT_EQ(w.size(), 2u);
  // The delete must precede the put, so that a replay of the log never has two pending entries of
  // one key.
  EXPECT_EQ(w[0], Write(Write::DeleteOp{m1}));
  EXPECT_TRUE(w[1].is<Write::PutOp>());
}

TEST(Queue, EnqueueAgainstABusyNode) {
  Staged s{Snapshot{}};
  OpId running = s.enqueue(upload(1), 0);
  claim_one(s);
  // Equal to the running entry: nothing new is queued.
  EXPECT_EQ(s.enqueue(upload(1), 5), running);
  EXPECT_EQ(s.ops().size(), 1u);

  // A different plan waits beside it, and stays while the node is busy.
  OpId waiting = s.enqueue(upload(1, 2), 5);
  EXPECT_NE(waiting, running);
  // The third plan is not stored: the waiting entry keeps version 2, as the next check shows, and
  // the caller gets its id.
  EXPECT_EQ(s.enqueue(upload(1, 3), 6), waiting);
  EXPECT_EQ(s.ops().at(waiting).payload, upload(1, 2));
  // Once the plan equals the running entry again, the waiting twin goes.
  EXPECT_EQ(s.enqueue(upload(1), 7), running);
  EXPECT_EQ(s.ops().count(waiting), 0u);
}

TEST(Queue, CompleteMarksTheNodesPendingEntriesForReplanning) {
  Staged s{Snapshot{}};
  OpId first = s.enqueue(upload(1), 0);
  claim_one(s);
  // Two waiting entries with different keys on one node, to show that the mark goes by node and
  // not by key.
  OpId next = s.enqueue(upload(1, 2), 0);
  OpId other = s.enqueue(move_local(1, "x"), 0);
  must(s.complete(first));
  EXPECT_TRUE(s.ops().at(next).needs_replan);
  EXPECT_TRUE(s.ops().at(other).needs_replan);
  // Both entries have been due since 0, so only the replan mark keeps them out at 100.
  EXPECT_TRUE(s.next_due(100, 10).empty());
  EXPECT_EQ(s.next_attempt_at(), std::nullopt);
  // Planned again: the flag clears and the entry is due.
  EXPECT_EQ(s.enqueue(upload(1, 2), 50), next);
  EXPECT_FALSE(s.ops().at(next).needs_replan);
  auto due = s.next_due(100, 10);
  // Just one entry comes back because the move was not planned again and is still marked.
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].id, next);

  auto missing = s.complete(oid(5));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().to_string(), "not found: pending op " + oid(5).to_string());
}

TEST(Queue, FailBacksOff) {
  struct Case {
    std::uint32_t attempts_before;
    std::int64_t delay;
  };
  // The count is raised before the delay is computed: 10 becomes 11 and gives 1000 * 2^10 =
  // 1,024,000, while 12 becomes 13 and would give 4,096,000, so the cap applies. The last two rows
  // check that large counts do not overflow the shift.
  const std::vector<Case> table = {{0, 1'000},      {1, 2'000},      {2, 4'000},      {10, 1'024'000},
                                   {11, 2'048'000}, {12, 3'600'000}, {40, 3'600'000}, {UINT32_MAX - 1, 3'600'000}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.attempts_before);
    Staged s{Snapshot{}};
    OpId id = s.enqueue(upload(1), 0);
    PendingOp op = s.ops().at(id);
    op.attempts = c.attempts_before;
    op.state = OpState::InFlight;
    op.claimed_at = 3;
    // Writes the entry directly, so that a high attempt count needs no long series of real
    // failures.
    s.put(op);
    auto next = s.fail(id, "boom", 1'000'000);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, 1'000'000 + c.delay);
    const PendingOp& after = s.ops().at(id);
    EXPECT_EQ(after.attempts, c.attempts_before + 1);
    EXPECT_EQ(after.state, OpState::Unresolved);
    EXPECT_EQ(after.last_error, "boom");
    EXPECT_EQ(after.claimed_at, std::nullopt);
  }
}

TEST(Queue, OutcomesOfEntriesNotInFlightAreRefused) {
  Staged s{Snapshot{}};
  OpId id = s.enqueue(upload(1), 0);
  std::size_t before = s.writes().size();
  const std::string not_in_flight = "invalid value: op " + id.to_string() + " is not in flight";
  EXPECT_EQ(s.fail(id, "x", 0).error().to_string(), not_in_flight);
  EXPECT_EQ(s.reject(id).error().to_string(), not_in_flight);
  EXPECT_EQ(s.release(id, 0, "x").error().to_string(), not_in_flight);
  EXPECT_EQ(s.fail(oid(7), "x", 0).error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(s.reject(oid(7)).error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(s.release(oid(7), 0, "x").error().kind(), ErrorKind::NotFound);
  // A refused call must leave no trace: no write is logged and the entry is still pending.
  EXPECT_EQ(s.writes().size(), before);
  EXPECT_EQ(s.ops().at(id).state, OpState::Pending);
}

TEST(Queue, Release) {
  {  // no attempts, no twin: pending again at `at`
    Staged s{Snapshot{}};
    OpId id = s.enqueue(upload(1), 0);
    claim_one(s);
    must(s.release(id, 77, "paused"));
    const PendingOp& op = s.ops().at(id);
    EXPECT_EQ(op.state, OpState::Pending);
    EXPECT_EQ(op.next_attempt_at, 77);
    EXPECT_EQ(op.last_error, "paused");
    EXPECT_EQ(op.claimed_at, std::nullopt);
  }
  {  // no attempts, a waiting twin of the same key: dropped for it
    Staged s{Snapshot{}};
    OpId id = s.enqueue(upload(1), 0);
    claim_one(s);
    OpId twin = s.enqueue(upload(1, 2), 0);
    must(s.release(id, 77, "paused"));
    EXPECT_EQ(s.ops().count(id), 0u);
    EXPECT_EQ(s.ops().count(twin), 1u);
  }
  {  // with attempts: pending too (only fail leaves it unresolved), attempts unchanged
    Staged s{Snapshot{}};
    OpId id = s.enqueue(upload(1), 0);
    claim_one(s);
    (void)s.fail(id, "x", 0);
    // The failure at 0 made the entry due at 1000, so a claim at 10,000 finds it. Without this
    // second claim, release would be refused.
    ASSERT_EQ(s.claim_due(10'000, 1).size(), 1u);
    must(s.release(id, 5, "again"));
    EXPECT_EQ(s.ops().at(id).state, OpState::Pending);
    EXPECT_EQ(s.ops().at(id).attempts, 1u);
  }
}

TEST(Queue, NextDueRules) {
  Staged s{Snapshot{}};
  // Two due entries of node 1 (different keys): only the earlier one.
  OpId late = s.enqueue(move_local(1, "x"), 20);
  OpId early = s.enqueue(upload(1), 10);
  auto due = s.next_due(100, 10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].id, early);
  EXPECT_TRUE(s.next_due(100, 0).empty());
  EXPECT_TRUE(s.next_due(5, 10).empty());

  // An unresolved entry blocks its node's pending ones, and is due itself.
  claim_one(s, 100);
  (void)s.fail(early, "x", 100);  // due at 1100
  // The move has been due since 20, but the failed upload blocks its node and is itself not due
  // before 1100.
  EXPECT_TRUE(s.next_due(1000, 10).empty());
  due = s.next_due(1100, 10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].id, early);
  EXPECT_EQ(s.next_attempt_at(), 20);  // counts the blocked pending entry too

  // Held nodes are never due nor counted.
  s.held.insert(nid(1));
  EXPECT_TRUE(s.next_due(1'000'000, 10).empty());
  EXPECT_EQ(s.next_attempt_at(), std::nullopt);
  s.held.clear();

  // retry_now pulls future times back, never touches in-flight entries.
  EXPECT_EQ(s.retry_now(500), 1u);
  EXPECT_EQ(s.ops().at(early).next_attempt_at, 500);
  EXPECT_EQ(s.ops().at(late).next_attempt_at, 20);
}

TEST(Queue, SweepsKeepWhatIsRunning) {
  Staged s{Snapshot{}};
  // Sets up one entry in flight, one unresolved and two pending, each on its own node, so that
  // each sweep shows which states it spares.
  OpId running = s.enqueue(upload(1), 0);
  claim_one(s);
  OpId stuck = s.enqueue(upload(2), 0);
  // Node 1 is in flight by now, so this claim takes the upload of node 2.
  claim_one(s);
  (void)s.fail(stuck, "x", 0);
  OpId waiting = s.enqueue(move_local(3, "a"), 0);
  OpId kept = s.enqueue(move_local(4, "a"), 0);

  EXPECT_EQ(s.retain_pending({Op(move_local(4, "a")).dedupe_key()}), 1u);
  EXPECT_EQ(s.ops().count(waiting), 0u);
  EXPECT_EQ(s.ops().count(kept), 1u);
  // With no keys to keep, the last pending entry goes too; the in-flight and the unresolved one
  // remain.
  EXPECT_EQ(s.retain_pending({}), 1u);
  EXPECT_EQ(s.ops().size(), 2u);

  // The entry of node 1 is in flight and is spared, while the unresolved one of node 2 is dropped.
  EXPECT_EQ(s.drop_ops_for(nid(1)), 0u);
  EXPECT_EQ(s.drop_ops_for(nid(2)), 1u);
  EXPECT_EQ(s.release_claims(), 1u);
  EXPECT_EQ(s.ops().at(running).state, OpState::Unresolved);
  EXPECT_EQ(s.ops().at(running).claimed_at, std::nullopt);
}

// Random sequences of queue calls, committed after every step, never break the
// two partial unique indexes (the commit would fail) and never leave two
// in-flight entries on one node; the reloaded queue equals the view.
TEST(Queue, RandomSequencesKeepTheInvariants) {
  for (std::uint32_t seed : {7u, 8u, 9u, 31u, 404u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Uses the remainder instead of a standard distribution: the output of mt19937 is fixed by the
    // standard but that of the distributions is not, so a seed gives the same run with every
    // library.
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    Fixture f;
    std::int64_t now = 0;
    for (int round = 0; round < 25; ++round) {
      std::map<OpId, PendingOp> view;
      auto r = f.store.transaction(false, [&](Staged& s) -> Status {
        for (int k = 0; k < 30; ++k) {
          // Time moves on by 0 to 1999 per step, so a first backoff of 1000 has sometimes passed
          // and sometimes not.
          now += pick(2000);
          std::vector<OpId> ids;
          for (const auto& [id, op] : s.ops()) ids.push_back(id);
          // With an empty queue the id matches nothing, which exercises the not-found paths.
          const OpId any = ids.empty() ? oid(0) : ids[pick(static_cast<std::uint32_t>(ids.size()))];
          switch (pick(8)) {
            case 0:
            case 1: {
              // Four nodes and a handful of payloads keep collisions frequent: equal plans,
              // waiting twins and busy nodes.
              std::uint32_t n = pick(4);
              Op op = pick(2) ? upload(n, pick(3)) : move_local(n, pick(2) ? "a" : "b");
              s.enqueue(op, now);
              break;
            }
            // Results are ignored from here on, because many picks hit an entry in the wrong
            // state. Such refusals are part of the run and must not damage the queue.
            case 2: (void)s.claim_due(now, pick(4)); break;
            case 3: (void)s.fail(any, "x", now); break;
            case 4: (void)s.release(any, now + pick(100), "r"); break;
            case 5: (void)s.complete(any); break;
            case 6: (void)s.reject(any); break;
            default:
              if (pick(4) == 0)
                (void)s.release_claims();
              else
                (void)s.retry_now(now);
              break;
          }
          std::map<std::string, int> pending_keys;
          // Counts in-flight and unresolved entries together, which is stricter than allowing one
          // in flight per node.
          std::map<NodeId, int> active_nodes;
          for (const auto& [id, op] : s.ops()) {
            if (op.state == OpState::Pending)
              ++pending_keys[op.dedupe_key()];
            else
              ++active_nodes[op.node_id()];
          }
          for (const auto& [key, count] : pending_keys) EXPECT_EQ(count, 1) << key;
          for (const auto& [node, count] : active_nodes) EXPECT_EQ(count, 1) << node;
        }
        // Copied as the last act of the transaction, so it is the state that the commit must
        // reproduce.
        view = s.ops();
        return {};
      });
      ASSERT_TRUE(r.ok()) << r.error().to_string();
      Snapshot back = must(f.store.snapshot(false));
      std::map<OpId, PendingOp> loaded;
      for (auto& op : back.ops) loaded.emplace(op.id, op);
      // Compares whole entries, so a change made in the view but not logged as a write shows up
      // here.
      ASSERT_EQ(loaded, view) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace drive
