// Staged: one engine step's working copy of a Snapshot. Every changing call
// updates the in-memory copy (so later reads of the same step see it) and
// appends its Write values to the step's write log; into_writes hands the log
// to the commit. Dropping a Staged writes nothing.
//
// The operation queue (ops) lives here too: its calls keep two invariants
// that the database also enforces, at most one pending entry per dedupe key
// and at most one entry per node that is not pending. The queue is indexed by
// dedupe key and by node, so each call costs a map lookup, not a walk of the
// whole queue (next_due and the counting sweeps walk it once).
//
// One thread, one step; no locks. Times are ms since the epoch, passed in by
// the caller (record_completion alone reads the wall clock).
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
#include "drive/core/model.h"
#include "drive/core/result.h"
#include "drive/op/op.h"
#include "drive/store/records.h"
#include "drive/store/snapshot.h"
#include "drive/store/write_set.h"

namespace drive {

// Inserts a copy of `node`, except that in the remote tree a node older than
// the stored one is dropped (equal versions replace).
void apply_upsert(NodeMap& map, Tree tree, const NodeState& node);
// Removes `id` unless the stored version is greater than `version`.
void apply_versioned_delete(NodeMap& map, const NodeId& id, std::int64_t version);

class Staged {
 public:
  explicit Staged(Snapshot snapshot);

  // The parsed queue with its indexes. An engine hands it from one step's
  // Staged to the next while the store's generation shows that no other
  // commit wrote the queue, so a step need not read and parse it again.
  struct Queue {
    std::map<OpId, PendingOp> ops;
    std::unordered_map<std::string, std::set<OpId>> pending_by_key;
    std::unordered_map<NodeId, std::set<OpId>> by_node;
    std::set<std::tuple<std::int64_t, std::int64_t, OpId>> due;
  };
  // A snapshot loaded without its queue, with `queue` as its queue.
  Staged(Snapshot snapshot, Queue queue);
  // Moves the queue out (as staged so far); this Staged is left without one.
  Queue take_queue();

  // The write log and the snapshot's generation; the view is spent.
  WriteSet into_writes() &&;
  // The log so far, in staging order.
  const std::vector<Write>& writes() const { return writes_; }

  // Read directly by the engine; change them only through the calls below.
  std::int64_t generation = 0;
  std::int64_t cursor = 0;
  std::optional<Trees> trees;  // present when loaded with `full`
  Pins pins;
  std::vector<Import> imports;
  std::vector<NodeId> discards;
  std::set<NodeId> held;

  // The local index; Error::InvalidValue "index is not loaded in this scope"
  // when the view was built without `full`.
  Result<const Index*> index() const;
  bool has_index() const { return index_.has_value(); }

  // --- trees (in-memory part skipped when the trees are not loaded) ---
  void upsert_node(Tree tree, const NodeState& node);
  void delete_node(Tree tree, const NodeId& id);
  void delete_node_if_not_newer(Tree tree, const NodeId& id, std::int64_t version);
  void clear_tree(Tree tree);
  // Makes the tree equal to `nodes`, staging only the differences (upserts in
  // input order, then deletes in id order); returns how many were staged.
  // Error::InvalidValue "trees are not loaded in this scope" without `full`.
  Result<std::size_t> replace_tree(Tree tree, const std::vector<NodeState>& nodes);
  void set_cursor(std::int64_t value);

  // --- index, pins, imports, discards, statistics ---
  void put_entry(const IndexEntry& entry);
  void delete_entry(const std::string& path);
  void put_pin(const Pin& pin);
  // Stages a DropPin only when a pin was removed.
  void drop_pin(const NodeId& node_id);
  void finish_import(const ImportId& id);
  // Also drops the node's held mark, if any.
  void finish_discard(const NodeId& node_id);
  // Counts one finished transfer (and/or conflict) for today; nothing for an
  // id no longer queued or for a non-transfer without conflict.
  void record_completion(const OpId& op_id, std::int64_t bytes, bool conflict);

  // --- the operation queue ---
  const std::map<OpId, PendingOp>& ops() const { return ops_; }
  void put(const PendingOp& op);
  std::optional<PendingOp> remove(const OpId& id);
  // Queues a planned operation with deduplication; returns the id that now
  // stands for it (new, the waiting twin's, or the busy entry's).
  OpId enqueue(const Op& op, std::int64_t now);
  // All entries, sorted by (created_at, id).
  std::vector<PendingOp> pending() const;
  // The pending entry of that key, first in id order; nullptr when none.
  const PendingOp* pending_for(const std::string& dedupe_key) const;
  // Entries due at `now`, one per node, at most `limit`; changes nothing.
  std::vector<PendingOp> next_due(std::int64_t now, std::uint32_t limit) const;
  // next_due, each returned entry now in flight with claimed_at = now.
  std::vector<PendingOp> claim_due(std::int64_t now, std::uint32_t limit);
  // Error::NotFound "pending op {id}" for an unknown id.
  Status complete(const OpId& id);
  Status finish(const OpId& id);
  // Back-off: 1 s doubling per attempt, at most 1 h. Returns next_attempt_at.
  // Error::NotFound / Error::InvalidValue "op {id} is not in flight".
  Result<std::int64_t> fail(const OpId& id, const std::string& message, std::int64_t now);
  Status reject(const OpId& id);
  // Hands an in-flight entry back without counting an attempt: pending again
  // (attempts and the new message kept), or dropped when a pending entry of
  // its key exists.
  Status release(const OpId& id, std::int64_t at, const std::string& message);
  std::size_t release_claims();
  std::size_t retry_now(std::int64_t now);
  std::optional<std::int64_t> next_attempt_at() const;
  // Removes every pending entry whose key is not in `keys`.
  std::size_t retain_pending(const std::set<std::string>& keys);
  // Removes every entry of the node that is not in flight.
  std::size_t drop_ops_for(const NodeId& node_id);

 private:
  void stage(Write w) { writes_.push_back(std::move(w)); }
  void index_add(const PendingOp& op);
  void index_drop(const PendingOp& op);
  bool node_busy(const NodeId& node) const;
  const PendingOp* busy_entry(const NodeId& node) const;
  Result<PendingOp*> in_flight(const OpId& id);

  std::optional<Index> index_;
  std::map<OpId, PendingOp> ops_;
  // Pending entries by dedupe key, and every entry by node, each set in id order.
  std::unordered_map<std::string, std::set<OpId>> pending_by_key_;
  std::unordered_map<NodeId, std::set<OpId>> by_node_;
  // (next_attempt_at, created_at, id) of the entries claim_due may take once
  // due (unresolved, or pending without needs_replan), so that a claim walks
  // only the front of the queue.
  std::set<std::tuple<std::int64_t, std::int64_t, OpId>> due_;
  std::vector<Write> writes_;
};

}  // namespace drive
