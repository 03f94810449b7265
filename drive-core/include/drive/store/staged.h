// Staged: one engine step's working copy of a Snapshot. Every changing call
// updates the in-memory copy (so later reads of the same step see it) and
// appends its Write values to the step's write log; into_writes hands the log
// to the commit. Dropping a Staged writes nothing.
//
// The operation queue is an OpQueue (drive/store/op_queue.h, where its
// states and transitions are drawn); the queue calls below are its calls,
// with the held nodes and this step's write log filled in.
//
// One thread, one step; no locks. Times are ms since the epoch, passed in by
// the caller (record_completion alone reads the wall clock).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/result.h"
#include "drive/op/op.h"
#include "drive/store/op_queue.h"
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

  // A snapshot loaded without its queue, with `queue` as its queue. An
  // engine hands the parsed queue from one step's Staged to the next while
  // the store's generation shows that no other commit wrote the queue, so a
  // step need not read and parse it again.
  Staged(Snapshot snapshot, OpQueue queue);
  // Moves the queue out (as staged so far); this Staged is left with an
  // empty one.
  OpQueue take_queue();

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
  // Moves the trees and the index out, for a step that keeps them after
  // the transaction; the view is then as one loaded without `full` (later
  // staging skips their in-memory part). Error::InvalidValue as `index`
  // and "trees are not loaded in this scope" when either is missing.
  Result<std::pair<Trees, Index>> take_trees_and_index();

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

  // --- the operation queue (OpQueue's calls; see op_queue.h) ---
  const std::map<OpId, PendingOp>& ops() const { return queue_.ops(); }
  void put(const PendingOp& op) { queue_.put(op, writes_); }
  std::optional<PendingOp> remove(const OpId& id) { return queue_.remove(id, writes_); }
  OpId enqueue(const Op& op, std::int64_t now) { return queue_.enqueue(op, now, writes_); }
  std::vector<PendingOp> pending() const { return queue_.pending(); }
  const PendingOp* pending_for(const std::string& dedupe_key) const { return queue_.pending_for(dedupe_key); }
  std::vector<PendingOp> next_due(std::int64_t now, std::uint32_t limit) const {
    return queue_.next_due(now, limit, held);
  }
  std::vector<PendingOp> claim_due(std::int64_t now, std::uint32_t limit) {
    return queue_.claim_due(now, limit, held, writes_);
  }
  Status complete(const OpId& id) { return queue_.complete(id, writes_); }
  Result<std::int64_t> fail(const OpId& id, const std::string& message, std::int64_t now) {
    return queue_.fail(id, message, now, writes_);
  }
  Status reject(const OpId& id) { return queue_.reject(id, writes_); }
  Status release(const OpId& id, std::int64_t at, const std::string& message) {
    return queue_.release(id, at, message, writes_);
  }
  std::size_t release_claims() { return queue_.release_claims(writes_); }
  std::size_t retry_now(std::int64_t now) { return queue_.retry_now(now, writes_); }
  std::optional<std::int64_t> next_attempt_at() const { return queue_.next_attempt_at(held); }
  std::size_t retain_pending(const std::set<std::string>& keys) { return queue_.retain_pending(keys, writes_); }
  std::size_t drop_ops_for(const NodeId& node_id) { return queue_.drop_ops_for(node_id, writes_); }

 private:
  void stage(Write w) { writes_.push_back(std::move(w)); }

  std::optional<Index> index_;
  OpQueue queue_;
  std::vector<Write> writes_;
};

}  // namespace drive
