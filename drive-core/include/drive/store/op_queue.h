// OpQueue: the operation queue of one drive, in memory: its entries in id
// order, indexed by dedupe key, by node and by due time, and the calls that
// move an entry from state to state. Every call keeps two invariants that
// the database also enforces: at most one pending entry per dedupe key, and
// at most one entry per node that is not pending.
//
// States (OpState) and the calls that make each transition:
//
//             enqueue               claim_due
//   (none) ----------> Pending -----------------> InFlight
//                       |  ^                      | ^ | |
//                       |  '------ release -------' | | |
//                       |                           | | |
//                       |   Unresolved -claim_due---' | |
//                       |    |   ^                    | |
//                       |    |   '------ fail, -------' |
//                       |    |     release_claims       |
//                       v    v                          |
//                     (removed) <--- complete, reject, -'
//                                     release
//
//   (none) -> Pending        enqueue, unless an entry already stands for
//                            the operation: the same one waiting or busy, or
//                            the waiting one of its key while the node is
//                            busy with another operation
//   Pending -> InFlight      claim_due: due, not needs_replan, its node has
//   Unresolved -> InFlight   no entry in flight or unresolved, not held
//   InFlight -> Pending      release (attempts kept, no back-off)
//   InFlight -> Unresolved   fail (one more attempt, then back-off);
//                            release_claims (claims left by a run that ended)
//   InFlight -> removed      complete, reject; release when a pending entry
//                            of its key exists
//   Pending -> removed       enqueue of a different operation of its key,
//                            retain_pending, drop_ops_for, complete
//   Unresolved -> removed    drop_ops_for, complete
//   Pending: needs_replan    set by complete/reject of another entry of its
//                            node; cleared by enqueue of the same operation
//   not InFlight             retry_now makes it due at once
//
// put and remove change one entry directly; everything above goes through
// them. Each entry they write or remove is appended to the caller's log as
// Write::PutOp / Write::DeleteOp, so that the commit repeats it.
//
// Lookups by key and node are map lookups; next_due walks only the due
// front, the sweeps (release_claims, retry_now, retain_pending,
// next_attempt_at, pending) walk the queue once. One thread; no locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/op/op.h"
#include "drive/store/records.h"
#include "drive/store/write_set.h"

namespace drive {

class OpQueue {
 public:
  using Log = std::vector<Write>;
  // Nodes whose operations wait (claim_due and next_attempt_at skip them).
  using Held = std::set<NodeId>;

  OpQueue() = default;
  explicit OpQueue(std::vector<PendingOp> ops);

  const std::map<OpId, PendingOp>& ops() const { return ops_; }
  // nullptr when the id is not queued.
  const PendingOp* find(const OpId& id) const;
  // All entries, sorted by (created_at, id).
  std::vector<PendingOp> pending() const;
  // The pending entry of that key, first in id order; nullptr when none.
  const PendingOp* pending_for(const std::string& dedupe_key) const;
  // Entries due at `now`, one per node, at most `limit`; changes nothing.
  std::vector<PendingOp> next_due(std::int64_t now, std::uint32_t limit, const Held& held) const;
  // The earliest retry time of an entry claim_due may take later.
  std::optional<std::int64_t> next_attempt_at(const Held& held) const;

  // Writes the entry as given (new or replacing the one of its id).
  void put(const PendingOp& op, Log& log);
  std::optional<PendingOp> remove(const OpId& id, Log& log);

  // Queues a planned operation with deduplication; returns the id that now
  // stands for it (new, the waiting twin's, or the busy entry's).
  OpId enqueue(const Op& op, std::int64_t now, Log& log);
  // next_due, each returned entry now in flight with claimed_at = now.
  std::vector<PendingOp> claim_due(std::int64_t now, std::uint32_t limit, const Held& held, Log& log);
  // Removes the entry; the node's pending entries need replanning.
  // Error::NotFound "pending op {id}" for an unknown id.
  Status complete(const OpId& id, Log& log);
  // Back-off: 1 s doubling per attempt, at most 1 h. Returns next_attempt_at.
  // Error::NotFound / Error::InvalidValue "op {id} is not in flight".
  Result<std::int64_t> fail(const OpId& id, const std::string& message, std::int64_t now, Log& log);
  // complete for an entry in flight only (errors as for fail).
  Status reject(const OpId& id, Log& log);
  // Hands an in-flight entry back without counting an attempt: pending again
  // (attempts and the new message kept), or dropped when a pending entry of
  // its key exists.
  Status release(const OpId& id, std::int64_t at, const std::string& message, Log& log);
  // Every in-flight entry becomes unresolved; returns how many.
  std::size_t release_claims(Log& log);
  // Every entry not in flight becomes due at `now`; returns how many moved.
  std::size_t retry_now(std::int64_t now, Log& log);
  // Removes every pending entry whose key is not in `keys`.
  std::size_t retain_pending(const std::set<std::string>& keys, Log& log);
  // Removes every entry of the node that is not in flight.
  std::size_t drop_ops_for(const NodeId& node_id, Log& log);

 private:
  void index_add(const PendingOp& op);
  void index_drop(const PendingOp& op);
  const PendingOp* busy_entry(const NodeId& node) const;
  Result<PendingOp*> in_flight(const OpId& id);

  std::map<OpId, PendingOp> ops_;
  // Pending entries by dedupe key, and every entry by node, each set in id order.
  std::unordered_map<std::string, std::set<OpId>> pending_by_key_;
  std::unordered_map<NodeId, std::set<OpId>> by_node_;
  // (next_attempt_at, created_at, id) of the entries claim_due may take once
  // due (unresolved, or pending without needs_replan), so that a claim walks
  // only the front of the queue.
  std::set<std::tuple<std::int64_t, std::int64_t, OpId>> due_;
};

}  // namespace drive
