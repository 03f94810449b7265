// The operation queue: its indexes and its transitions (op_queue.h).
//
// ops_ is the queue in id order; pending_by_key_ and by_node_ index it so
// that the per-operation calls of a reconcile (enqueue, pending_for, the busy
// check) are lookups instead of walks of the whole queue.
#include "drive/store/op_queue.h"

#include <algorithm>
#include <string>
#include <vector>

namespace drive {

namespace {
Error not_queued(const OpId& id) { return Error::not_found("pending op " + id.to_string()); }

// Delay after the given number of failures: 1000 ms, doubled each time and capped at one hour. 1
// gives 1000, 12 gives 2,048,000, and 13 would give 4,096,000 and so returns 3,600,000. The
// exponent stops at 32 so that the shift stays within 64 bits for huge counts; 0 counts as 1.
std::int64_t backoff_ms(std::uint32_t attempts) {
  std::uint32_t exponent = std::min<std::uint32_t>(attempts == 0 ? 0 : attempts - 1, 32);
  std::int64_t delay = std::int64_t{1000} << exponent;
  return std::min<std::int64_t>(delay, 3'600'000);
}

// Decides membership in due_. A pending operation marked for replanning is left out until enqueue
// clears the mark; an unresolved one is in whatever its mark, and one in flight is not.
bool claimable_state(const PendingOp& op) {
  return op.state == OpState::Unresolved || (op.state == OpState::Pending && !op.needs_replan);
}
}  // namespace

OpQueue::OpQueue(std::vector<PendingOp> ops) {
  for (auto& op : ops) {
    OpId id = op.id;
    // Index before the move, because the keys are computed from the payload that the move takes
    // away.
    index_add(op);
    ops_.insert_or_assign(id, std::move(op));
  }
}

// by_node_ holds operations in every state, pending_by_key_ the pending ones and due_ the
// claimable ones.
void OpQueue::index_add(const PendingOp& op) {
  by_node_[op.node_id()].insert(op.id);
  if (op.state == OpState::Pending) pending_by_key_[op.dedupe_key()].insert(op.id);
  if (claimable_state(op)) due_.emplace(op.next_attempt_at, op.created_at, op.id);
}

// Needs the operation exactly as it was indexed, since the keys are computed again from its state,
// times and payload. Passing an already changed copy would leave stale entries behind. Sets that
// become empty are erased with their key.
void OpQueue::index_drop(const PendingOp& op) {
  if (claimable_state(op)) due_.erase({op.next_attempt_at, op.created_at, op.id});
  if (auto it = by_node_.find(op.node_id()); it != by_node_.end()) {
    it->second.erase(op.id);
    if (it->second.empty()) by_node_.erase(it);
  }
  if (op.state == OpState::Pending) {
    if (auto it = pending_by_key_.find(op.dedupe_key()); it != pending_by_key_.end()) {
      it->second.erase(op.id);
      if (it->second.empty()) pending_by_key_.erase(it);
    }
  }
}

const PendingOp* OpQueue::find(const OpId& id) const {
  auto it = ops_.find(id);
  return it == ops_.end() ? nullptr : &it->second;
}

// Busy means in flight or unresolved: an operation whose last attempt failed goes on blocking its
// node's pending ones.
const PendingOp* OpQueue::busy_entry(const NodeId& node) const {
  auto it = by_node_.find(node);
  if (it == by_node_.end()) return nullptr;
  for (const OpId& id : it->second) {
    const PendingOp& op = ops_.at(id);
    if (op.state != OpState::Pending) return &op;
  }
  return nullptr;
}

// The pointer leads into ops_. Callers copy the entry, change the copy and hand it to put;
// changing the entry in place would lose the old index keys.
Result<PendingOp*> OpQueue::in_flight(const OpId& id) {
  auto it = ops_.find(id);
  if (it == ops_.end()) return not_queued(id);
  if (it->second.state != OpState::InFlight) return Error::invalid_value("op " + id.to_string() + " is not in flight");
  return &it->second;
}

// Replaces or adds an entry, keeping ops_, the indexes and the write log in step. The old value
// leaves the indexes before it is overwritten.
void OpQueue::put(const PendingOp& op, Log& log) {
  auto it = ops_.find(op.id);
  if (it != ops_.end()) {
    index_drop(it->second);
    it->second = op;
  } else {
    ops_.emplace(op.id, op);
  }
  index_add(op);
  log.push_back(Write::PutOp{op});
}

std::optional<PendingOp> OpQueue::remove(const OpId& id, Log& log) {
  auto it = ops_.find(id);
  if (it == ops_.end()) return std::nullopt;
  index_drop(it->second);
  PendingOp op = std::move(it->second);
  ops_.erase(it);
  log.push_back(Write::DeleteOp{id});
  return op;
}

// Queues a plan unless an equal one is already there. The twin is the pending entry of the same
// key, and busy is what blocks the node. The returned id may therefore belong to an older entry,
// even to one that carries a different payload.
OpId OpQueue::enqueue(const Op& op, std::int64_t now, Log& log) {
  const std::string key = op.dedupe_key();
  const PendingOp* busy = busy_entry(op.node_id());
  const PendingOp* twin = pending_for(key);
  if (twin != nullptr) {
    // Copied because remove takes the id by reference and still uses it after erasing the entry
    // that twin points to.
    const OpId twin_id = twin->id;
    if (busy != nullptr) {
      // While the node is busy, the waiting twin stays even if its payload differs from the new
      // plan; complete later marks it for replanning.
      if (!(busy->payload == op)) return twin_id;
      const OpId busy_id = busy->id;
      remove(twin_id, log);
      return busy_id;
    }
    if (twin->payload == op) {
      // The plan was confirmed after an earlier completion. Clearing the mark returns the entry to
      // due_ with its times unchanged.
      if (twin->needs_replan) {
        PendingOp again = *twin;
        again.needs_replan = false;
        put(again, log);
      }
      return twin_id;
    }
    // The old twin goes before the new entry is put, so the log never holds two pending entries of
    // one key at once.
    remove(twin_id, log);
  } else if (busy != nullptr && busy->payload == op) {
    return busy->id;
  }
  PendingOp entry{OpId::generate(), op, OpState::Pending, 0, now, std::nullopt, now, std::nullopt, false};
  put(entry, log);
  return entry.id;
}

std::vector<PendingOp> OpQueue::pending() const {
  std::vector<PendingOp> out;
  out.reserve(ops_.size());
  for (const auto& [id, op] : ops_) out.push_back(op);
  std::stable_sort(out.begin(), out.end(), [](const PendingOp& a, const PendingOp& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return out;
}

const PendingOp* OpQueue::pending_for(const std::string& dedupe_key) const {
  auto it = pending_by_key_.find(dedupe_key);
  if (it == pending_by_key_.end() || it->second.empty()) return nullptr;
  return &ops_.at(*it->second.begin());
}

std::vector<PendingOp> OpQueue::next_due(std::int64_t now, std::uint32_t limit, const Held& held) const {
  // due_ is already in (next_attempt_at, created_at, id) order.
  std::vector<PendingOp> out;
  std::set<NodeId> taken;
  for (const auto& [at, created, id] : due_) {
    // due_ is sorted by time first, so the first entry in the future ends the search.
    if (out.size() >= limit || at > now) break;
    const PendingOp& op = ops_.at(id);
    const NodeId node = op.node_id();
    if (held.count(node) != 0) continue;
    if (op.state == OpState::Pending && busy_entry(node) != nullptr) continue;
    // One operation per node in a batch: if a node has entries due at 10 and 20, only the first is
    // taken. Without this, claim_due could start both.
    if (!taken.insert(node).second) continue;
    out.push_back(op);
  }
  return out;
}

std::vector<PendingOp> OpQueue::claim_due(std::int64_t now, std::uint32_t limit, const Held& held, Log& log) {
  // next_due returns copies, so the puts below can change due_ without disturbing a walk over it.
  std::vector<PendingOp> due = next_due(now, limit, held);
  for (auto& op : due) {
    op.state = OpState::InFlight;
    op.claimed_at = now;
    put(op, log);
  }
  return due;
}

// Takes an operation in any state. The node's pending entries were planned before this outcome, so
// they are marked and stay out of next_due until enqueue confirms them.
Status OpQueue::complete(const OpId& id, Log& log) {
  auto removed = remove(id, log);
  if (!removed) return not_queued(id);
  // Ids are collected first because put removes and reinserts entries in the very set being
  // walked.
  std::vector<OpId> replan;
  if (auto it = by_node_.find(removed->node_id()); it != by_node_.end()) {
    for (const OpId& other : it->second)
      if (ops_.at(other).state == OpState::Pending) replan.push_back(other);
  }
  for (const OpId& other : replan) {
    PendingOp op = ops_.at(other);
    op.needs_replan = true;
    put(op, log);
  }
  return {};
}

Result<std::int64_t> OpQueue::fail(const OpId& id, const std::string& message, std::int64_t now, Log& log) {
  DRIVE_ASSIGN(PendingOp* found, in_flight(id));
  PendingOp op = *found;
  // Counted before the delay is computed, so a first failure at 1,000,000 is due at 1,001,000. The
  // count stops at its maximum instead of wrapping to 0.
  if (op.attempts < UINT32_MAX) ++op.attempts;
  op.next_attempt_at = now + backoff_ms(op.attempts);
  op.last_error = message;
  op.state = OpState::Unresolved;
  op.claimed_at.reset();
  put(op, log);
  return op.next_attempt_at;
}

// Differs from complete only in refusing an operation that is not in flight.
Status OpQueue::reject(const OpId& id, Log& log) {
  DRIVE_TRY(in_flight(id));
  return complete(id, log);
}

Status OpQueue::release(const OpId& id, std::int64_t at, const std::string& message, Log& log) {
  DRIVE_ASSIGN(PendingOp* found, in_flight(id));
  PendingOp op = *found;
  // Back to pending whatever its attempts (only fail leaves an operation
  // unresolved): a stale unresolved operation would block its node, and a
  // newer plan of the same key could never replace it.
  if (pending_for(op.dedupe_key()) != nullptr) {
    // Returning to pending would make two pending entries of one key, so the released operation
    // gives way to the newer plan.
    remove(id, log);
    return {};
  }
  op.state = OpState::Pending;
  op.claimed_at.reset();
  op.next_attempt_at = at;
  op.last_error = message;
  put(op, log);
  return {};
}

// Claims become unresolved, not pending, so they cannot collide with a waiting twin and still
// block their node. Attempts and next_attempt_at stay as they were.
std::size_t OpQueue::release_claims(Log& log) {
  std::vector<OpId> ids;
  for (const auto& [id, op] : ops_)
    if (op.state == OpState::InFlight) ids.push_back(id);
  for (const OpId& id : ids) {
    PendingOp op = ops_.at(id);
    op.state = OpState::Unresolved;
    op.claimed_at.reset();
    put(op, log);
  }
  return ids.size();
}

std::size_t OpQueue::retry_now(std::int64_t now, Log& log) {
  std::vector<OpId> ids;
  // Entries already due keep their time and with it their place in the order.
  for (const auto& [id, op] : ops_)
    if (op.state != OpState::InFlight && op.next_attempt_at > now) ids.push_back(id);
  for (const OpId& id : ids) {
    PendingOp op = ops_.at(id);
    op.next_attempt_at = now;
    put(op, log);
  }
  return ids.size();
}

// Also counts pending entries blocked by a busy node, so the result can be earlier than the time
// at which next_due returns something.
std::optional<std::int64_t> OpQueue::next_attempt_at(const Held& held) const {
  std::optional<std::int64_t> best;
  for (const auto& [id, op] : ops_) {
    if (op.state == OpState::InFlight || op.needs_replan || held.count(op.node_id()) != 0) continue;
    if (!best || op.next_attempt_at < *best) best = op.next_attempt_at;
  }
  return best;
}

// Only pending entries are dropped; an empty key set drops all of those, while in-flight and
// unresolved ones stay.
std::size_t OpQueue::retain_pending(const std::set<std::string>& keys, Log& log) {
  std::vector<OpId> ids;
  for (const auto& [id, op] : ops_)
    if (op.state == OpState::Pending && keys.count(op.dedupe_key()) == 0) ids.push_back(id);
  for (const OpId& id : ids) remove(id, log);
  return ids.size();
}

std::size_t OpQueue::drop_ops_for(const NodeId& node_id, Log& log) {
  // Collected first, since remove shrinks this node's set and erases it once it is empty.
  std::vector<OpId> ids;
  if (auto it = by_node_.find(node_id); it != by_node_.end()) {
    for (const OpId& id : it->second)
      if (ops_.at(id).state != OpState::InFlight) ids.push_back(id);
  }
  for (const OpId& id : ids) remove(id, log);
  return ids.size();
}

}  // namespace drive
