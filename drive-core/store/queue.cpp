// The operation queue of the staged view. Invariants kept by every call (and
// enforced by the database's partial unique indexes): at most one pending
// entry per dedupe key, at most one entry per node that is not pending.
//
// ops_ is the queue in id order; pending_by_key_ and by_node_ index it so
// that the per-operation calls of a reconcile (enqueue, pending_for, the busy
// check) are lookups instead of walks of the whole queue.
#include <algorithm>
#include <string>
#include <vector>

#include "drive/store/staged.h"

namespace drive {

namespace {
Error not_queued(const OpId& id) { return Error::not_found("pending op " + id.to_string()); }

// Doubles from one second up to one hour: attempts 1 gives 1,000 ms, 2 gives 2,000, 12 gives
// 2,048,000, and 13 would give 4,096,000 but is capped at 3,600,000. Zero is treated like 1, as
// subtracting from it would wrap. Limiting the exponent to 32 keeps the shift within 64 bits for
// huge counts.
std::int64_t backoff_ms(std::uint32_t attempts) {
  std::uint32_t exponent = std::min<std::uint32_t>(attempts == 0 ? 0 : attempts - 1, 32);
  std::int64_t delay = std::int64_t{1000} << exponent;
  return std::min<std::int64_t>(delay, 3'600'000);
}
}  // namespace

namespace {
// An unresolved entry can be claimed again even when marked for replanning; a pending one waits
// until enqueue clears the mark.
bool claimable_state(const PendingOp& op) {
  return op.state == OpState::Unresolved || (op.state == OpState::Pending && !op.needs_replan);
}
}  // namespace

// Must mirror index_drop condition for condition, since both work out the index keys from the
// entry's own fields.
void Staged::index_add(const PendingOp& op) {
  by_node_[op.node_id()].insert(op.id);
  if (op.state == OpState::Pending) pending_by_key_[op.dedupe_key()].insert(op.id);
  if (claimable_state(op)) due_.emplace(op.next_attempt_at, op.created_at, op.id);
}

// Needs the entry exactly as it was indexed. With a changed state or next_attempt_at the lookup
// would miss, and the stale id left in due_ would make ops_.at throw in next_due once the entry is
// removed.
void Staged::index_drop(const PendingOp& op) {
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

// A node has at most one entry that is not pending, so the first one found is the only one. The
// pointer leads into ops_ and must not be used after that entry is removed.
const PendingOp* Staged::busy_entry(const NodeId& node) const {
  auto it = by_node_.find(node);
  if (it == by_node_.end()) return nullptr;
  for (const OpId& id : it->second) {
    const PendingOp& op = ops_.at(id);
    if (op.state != OpState::Pending) return &op;
  }
  return nullptr;
}

bool Staged::node_busy(const NodeId& node) const { return busy_entry(node) != nullptr; }

// Callers copy the entry, change the copy and hand it to put. Changing it through this pointer
// would leave the indexes keyed by the old values.
Result<PendingOp*> Staged::in_flight(const OpId& id) {
  auto it = ops_.find(id);
  if (it == ops_.end()) return not_queued(id);
  if (it->second.state != OpState::InFlight) return Error::invalid_value("op " + id.to_string() + " is not in flight");
  return &it->second;
}

void Staged::put(const PendingOp& op) {
  auto it = ops_.find(op.id);
  if (it != ops_.end()) {
    // The old version leaves the indexes before it is overwritten, because its keys cannot be
    // worked out afterwards.
    index_drop(it->second);
    it->second = op;
  } else {
    ops_.emplace(op.id, op);
  }
  index_add(op);
  stage(Write::PutOp{op});
}

std::optional<PendingOp> Staged::remove(const OpId& id) {
  auto it = ops_.find(id);
  if (it == ops_.end()) return std::nullopt;
  // Has to come before the move below, which may empty the payload the index keys are derived
  // from.
  index_drop(it->second);
  PendingOp op = std::move(it->second);
  ops_.erase(it);
  stage(Write::DeleteOp{id});
  return op;
}

// Returns the id of the entry that now stands for op, which may be an existing one. An entry in
// flight or unresolved is never replaced; a pending one with the same key gives way only to a
// different payload on an idle node.
OpId Staged::enqueue(const Op& op, std::int64_t now) {
  const std::string key = op.dedupe_key();
  const PendingOp* busy = busy_entry(op.node_id());
  const PendingOp* twin = pending_for(key);
  if (twin != nullptr) {
    // Copied because remove still reads its argument after erasing the entry that twin points to.
    const OpId twin_id = twin->id;
    if (busy != nullptr) {
      // The twin stays even if its payload differs from op: when the busy entry finishes, finish
      // marks it for replanning anyway.
      if (!(busy->payload == op)) return twin_id;
      const OpId busy_id = busy->id;
      remove(twin_id);
      return busy_id;
    }
    if (twin->payload == op) {
      if (twin->needs_replan) {
        // The planner reached the same operation again, so the mark is lifted and put makes the
        // entry claimable; its id, attempts and schedule stay.
        PendingOp again = *twin;
        again.needs_replan = false;
        put(again);
      }
      return twin_id;
    }
    // The old plan must go before the new entry is put, or two pending entries would share one
    // key.
    remove(twin_id);
  } else if (busy != nullptr && busy->payload == op) {
    return busy->id;
  }
  PendingOp entry{OpId::generate(), op, OpState::Pending, 0, now, std::nullopt, now, std::nullopt, false};
  put(entry);
  return entry.id;
}

// Returns entries in every state, not only pending ones, oldest first.
std::vector<PendingOp> Staged::pending() const {
  std::vector<PendingOp> out;
  out.reserve(ops_.size());
  for (const auto& [id, op] : ops_) out.push_back(op);
  std::stable_sort(out.begin(), out.end(), [](const PendingOp& a, const PendingOp& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return out;
}

const PendingOp* Staged::pending_for(const std::string& dedupe_key) const {
  auto it = pending_by_key_.find(dedupe_key);
  if (it == pending_by_key_.end() || it->second.empty()) return nullptr;
  return &ops_.at(*it->second.begin());
}

std::vector<PendingOp> Staged::next_due(std::int64_t now, std::uint32_t limit) const {
  // due_ is already in (next_attempt_at, created_at, id) order.
  std::vector<PendingOp> out;
  std::set<NodeId> taken;
  for (const auto& [at, created, id] : due_) {
    if (out.size() >= limit || at > now) break;
    const PendingOp& op = ops_.at(id);
    // One operation per node in a batch: claiming two would put two entries in flight on the same
    // node. The busy check applies to pending entries only, because an unresolved one is itself
    // what makes its node busy.
    const NodeId node = op.node_id();
    if (held.count(node) != 0) continue;
    if (op.state == OpState::Pending && node_busy(node)) continue;
    if (!taken.insert(node).second) continue;
    out.push_back(op);
  }
  return out;
}

std::vector<PendingOp> Staged::claim_due(std::int64_t now, std::uint32_t limit) {
  std::vector<PendingOp> due = next_due(now, limit);
  // Works on copies, since each put takes the entry out of due_.
  for (auto& op : due) {
    op.state = OpState::InFlight;
    op.claimed_at = now;
    put(op);
  }
  return due;
}

Status Staged::complete(const OpId& id) { return finish(id); }

// The node's other pending entries were planned before this operation took effect, so they are
// marked and leave due_ until enqueue confirms or replaces them. The state is not checked here;
// reject does that itself.
Status Staged::finish(const OpId& id) {
  auto removed = remove(id);
  if (!removed) return not_queued(id);
  std::vector<OpId> replan;
  if (auto it = by_node_.find(removed->node_id()); it != by_node_.end()) {
    for (const OpId& other : it->second)
      if (ops_.at(other).state == OpState::Pending) replan.push_back(other);
  }
  // The ids were gathered first because put edits the by_node_ set that holds them.
  for (const OpId& other : replan) {
    PendingOp op = ops_.at(other);
    op.needs_replan = true;
    put(op);
  }
  return {};
}

Result<std::int64_t> Staged::fail(const OpId& id, const std::string& message, std::int64_t now) {
  DRIVE_ASSIGN(PendingOp* found, in_flight(id));
  PendingOp op = *found;
  // Stops at the maximum: wrapping to 0 would restart the backoff. A first failure at 5,000 is due
  // again at 6,000.
  if (op.attempts < UINT32_MAX) ++op.attempts;
  op.next_attempt_at = now + backoff_ms(op.attempts);
  op.last_error = message;
  // Unresolved keeps the node blocked for other operations while this one waits to be retried.
  op.state = OpState::Unresolved;
  op.claimed_at.reset();
  put(op);
  return op.next_attempt_at;
}

Status Staged::reject(const OpId& id) {
  DRIVE_TRY(in_flight(id));
  return finish(id);
}

Status Staged::release(const OpId& id, std::int64_t at, const std::string& message) {
  DRIVE_ASSIGN(PendingOp* found, in_flight(id));
  PendingOp op = *found;
  // Back to pending whatever its attempts (only fail leaves an operation
  // unresolved): a stale unresolved operation would block its node, and a
  // newer plan of the same key could never replace it.
  if (pending_for(op.dedupe_key()) != nullptr) {
    // A newer pending plan with this key already exists, and a second one would break the unique
    // index, so the released entry gives way.
    remove(id);
    return {};
  }
  op.state = OpState::Pending;
  op.claimed_at.reset();
  op.next_attempt_at = at;
  op.last_error = message;
  put(op);
  return {};
}

std::size_t Staged::release_claims() {
  std::vector<OpId> ids;
  for (const auto& [id, op] : ops_)
    if (op.state == OpState::InFlight) ids.push_back(id);
  for (const OpId& id : ids) {
    PendingOp op = ops_.at(id);
    // Claims become unresolved, not pending, so each still blocks its node; next_attempt_at is
    // unchanged.
    op.state = OpState::Unresolved;
    op.claimed_at.reset();
    put(op);
  }
  return ids.size();
}

std::size_t Staged::retry_now(std::int64_t now) {
  std::vector<OpId> ids;
  for (const auto& [id, op] : ops_)
    if (op.state != OpState::InFlight && op.next_attempt_at > now) ids.push_back(id);
  for (const OpId& id : ids) {
    PendingOp op = ops_.at(id);
    // Attempts are kept, so another failure continues the backoff where it was.
    op.next_attempt_at = now;
    put(op);
  }
  return ids.size();
}

std::optional<std::int64_t> Staged::next_attempt_at() const {
  std::optional<std::int64_t> best;
  for (const auto& [id, op] : ops_) {
    if (op.state == OpState::InFlight || op.needs_replan || held.count(op.node_id()) != 0) continue;
    if (!best || op.next_attempt_at < *best) best = op.next_attempt_at;
  }
  return best;
}

// Entries in flight or unresolved survive whatever the keys say.
std::size_t Staged::retain_pending(const std::set<std::string>& keys) {
  std::vector<OpId> ids;
  for (const auto& [id, op] : ops_)
    if (op.state == OpState::Pending && keys.count(op.dedupe_key()) == 0) ids.push_back(id);
  for (const OpId& id : ids) remove(id);
  return ids.size();
}

// An entry in flight stays, because its outcome is still to be reported by id and complete would
// otherwise return not found.
std::size_t Staged::drop_ops_for(const NodeId& node_id) {
  std::vector<OpId> ids;
  if (auto it = by_node_.find(node_id); it != by_node_.end()) {
    for (const OpId& id : it->second)
      if (ops_.at(id).state != OpState::InFlight) ids.push_back(id);
  }
  for (const OpId& id : ids) remove(id);
  return ids.size();
}

}  // namespace drive
