// The staged view's trees, index, pins, imports, discards and statistics.
// The queue's calls are OpQueue's (op_queue.cpp).
#include "drive/store/staged.h"

#include <algorithm>
#include <set>
#include <utility>

#include "drive/core/time.h"

namespace drive {

// Puts node into map under the rule of its tree. In Remote a stored version above the given one
// stays, while an equal one is overwritten: with 5 stored, 4 is dropped and another 5 replaces the
// record. The other trees take whatever comes.
void apply_upsert(NodeMap& map, Tree tree, const NodeState& node) {
  const NodeState* stored = map.get(node.id);
  if (stored != nullptr && tree == Tree::Remote && stored->version > node.version) return;
  map.insert_or_assign(node);
}

// Erases id unless its stored version is above the given one. With 4 stored, a call with 3 leaves
// the node and a call with 4 removes it; an unknown id changes nothing.
void apply_versioned_delete(NodeMap& map, const NodeId& id, std::int64_t version) {
  const NodeState* stored = map.get(id);
  if (stored != nullptr && stored->version <= version) map.erase(id);
}

// After a partial snapshot trees and index_ stay without a value, which the calls below test
// before they touch either.
Staged::Staged(Snapshot snapshot)
    : generation(snapshot.generation),
      cursor(snapshot.cursor),
      trees(std::move(snapshot.trees)),
      pins(std::move(snapshot.pins)),
      imports(std::move(snapshot.imports)),
      discards(std::move(snapshot.discards)),
      held(std::move(snapshot.held)),
      index_(std::move(snapshot.index)),
      queue_(std::move(snapshot.ops)) {}

// Here the queue comes from the caller, such as one got from take_queue, and snapshot.ops is not
// used.
Staged::Staged(Snapshot snapshot, OpQueue queue)
    : generation(snapshot.generation),
      cursor(snapshot.cursor),
      trees(std::move(snapshot.trees)),
      pins(std::move(snapshot.pins)),
      imports(std::move(snapshot.imports)),
      discards(std::move(snapshot.discards)),
      held(std::move(snapshot.held)),
      index_(std::move(snapshot.index)),
      queue_(std::move(queue)) {}

OpQueue Staged::take_queue() { return std::exchange(queue_, OpQueue{}); }

// The && makes the caller give up the view, because its writes are moved out.
WriteSet Staged::into_writes() && { return WriteSet{std::move(writes_), generation}; }

// Both parts are checked before either is moved, so a refusal leaves the view as it was.
Result<std::pair<Trees, Index>> Staged::take_trees_and_index() {
  if (!trees) return Error::invalid_value("trees are not loaded in this scope");
  DRIVE_TRY(index());
  std::pair<Trees, Index> out{std::move(*trees), std::move(*index_)};
  // A moved-from optional still has a value. Without the resets later calls would go on changing
  // an emptied tree instead of only staging.
  trees.reset();
  index_.reset();
  return out;
}

Result<const Index*> Staged::index() const {
  if (!index_) return Error::invalid_value("index is not loaded in this scope");
  return &*index_;
}

// The write is staged even when no trees are loaded or apply_upsert kept the stored record; the
// outcome in the view does not filter the writes.
void Staged::upsert_node(Tree tree, const NodeState& node) {
  if (trees) apply_upsert((*trees)[tree], tree, node);
  stage(Write::UpsertNode{node, tree});
}

void Staged::delete_node(Tree tree, const NodeId& id) {
  if (trees) (*trees)[tree].erase(id);
  stage(Write::DeleteNode{tree, id});
}

void Staged::delete_node_if_not_newer(Tree tree, const NodeId& id, std::int64_t version) {
  if (trees) apply_versioned_delete((*trees)[tree], id, version);
  stage(Write::DeleteNodeIfNotNewer{id, version, tree});
}

void Staged::clear_tree(Tree tree) {
  if (trees) (*trees)[tree].clear();
  stage(Write::ClearTree{tree});
}

// Stages just the differences between the tree and the list and returns their number. With 1, 2, 3
// stored and a list of 4, a changed 2 and 1, that is two upserts and the delete of 3, so 3.
Result<std::size_t> Staged::replace_tree(Tree tree, const std::vector<NodeState>& nodes) {
  if (!trees) return Error::invalid_value("trees are not loaded in this scope");
  // A copy, since the tree itself changes while old is being searched and walked.
  NodeMap old = (*trees)[tree];
  std::set<NodeId> seen;
  std::size_t count = 0;
  for (const auto& node : nodes) {
    seen.insert(node.id);
    auto it = old.find(node.id);
    if (it != old.end() && it->second == node) continue;
    upsert_node(tree, node);
    ++count;
  }
  for (const auto& [id, node] : old) {
    // seen also holds the unchanged nodes skipped above; otherwise they would be deleted here.
    if (seen.count(id) != 0) continue;
    (*trees)[tree].erase(id);
    stage(Write::DeleteNode{tree, id});
    ++count;
  }
  return count;
}

void Staged::set_cursor(std::int64_t value) {
  cursor = value;
  stage(Write::SetCursor{value});
}

void Staged::put_entry(const IndexEntry& entry) {
  if (index_) index_->insert_or_assign(entry);
  stage(Write::PutEntry{entry});
}

void Staged::delete_entry(const std::string& path) {
  if (index_) index_->erase(path);
  stage(Write::DeleteEntry{path});
}

void Staged::put_pin(const Pin& pin) {
  pins.insert_or_assign(pin.node_id, pin);
  stage(Write::PutPin{pin});
}

void Staged::drop_pin(const NodeId& node_id) {
  auto it = pins.find(node_id);
  if (it == pins.end()) return;
  // Read before the erase destroys the entry, because the staged DropPin carries the kind.
  PinKind kind = it->second.kind;
  pins.erase(it);
  stage(Write::DropPin{node_id, kind});
}

void Staged::finish_import(const ImportId& id) {
  std::erase_if(imports, [&](const Import& im) { return im.id == id; });
  stage(Write::DeleteImport{id});
}

// Removes every occurrence of the node from the list, and lifts its held mark if there is one.
void Staged::finish_discard(const NodeId& node_id) {
  std::erase(discards, node_id);
  stage(Write::DeleteDiscard{node_id});
  if (held.erase(node_id) != 0) stage(Write::DeleteHeld{node_id});
}

// Must run while the op is still queued, as its payload decides what is counted. An unknown id
// stages nothing, even with conflict set.
void Staged::record_completion(const OpId& op_id, std::int64_t bytes, bool conflict) {
  const PendingOp* queued = queue_.find(op_id);
  if (queued == nullptr) return;
  const Op& op = queued->payload;
  bool upload = false;
  bool download = false;
  // Creating or restoring a folder moves no file content, so these kinds count as a transfer only
  // for a file.
  switch (op.kind()) {
    case OpKind::Upload: upload = true; break;
    case OpKind::CreateRemote: upload = op.get_if<Op::CreateRemote>()->node.is_file(); break;
    case OpKind::RestoreRemote: upload = op.get_if<Op::RestoreRemote>()->node.is_file(); break;
    case OpKind::Download: download = true; break;
    case OpKind::CreateLocal: download = op.get_if<Op::CreateLocal>()->node.is_file(); break;
    default: break;
  }
  if (!upload && !download && !conflict) return;
  // Bytes are counted only with a transfer: a folder created with 9 bytes and a conflict stages
  // one conflict and zero bytes.
  Counts counts;
  if (upload) {
    counts.upload_bytes = bytes;
    counts.upload_files = 1;
  }
  if (download) {
    counts.download_bytes = bytes;
    counts.download_files = 1;
  }
  counts.conflicts = conflict ? 1 : 0;
  stage(Write::AddCounts{now_ms(), counts});
}

}  // namespace drive
