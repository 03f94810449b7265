// View: the sync engine's in-memory copy of one drive's last committed state:
// the root id (the drive's namespace id), the change cursor, the remote,
// local and synced trees, the local index and the pins. The engine owns one
// and changes it only after a successful commit; the executor, the runner
// and the overlay code read paths and subtrees from it.
//
// Paths: the names from the outermost ancestor below the root down to the
// node, joined with "/"; the root's path is empty. A node has a path only if
// its parent chain reaches the root through records of the same tree within
// 4097 names; a missing record, a record without parent or a loop gives none.
//
// Records equal from one tree to another are stored once (NodeMap): taking
// trees in, and each upsert, share them.
//
// Nothing here fails: absent data gives none, false, 0 or an empty list.
// One thread at a time; no locks. Copies (clone) are independent: they hold
// the same immutable records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/engine/outcome.h"
#include "drive/engine/view_tree.h"
#include "drive/core/node_map.h"
#include "drive/planner/drive_plan.h"
#include "drive/store/records.h"
#include "drive/store/snapshot.h"

namespace drive {

struct View {
  NodeId root;
  std::int64_t cursor = 0;  // 0: no cursor yet
  ViewTree remote;
  ViewTree local;
  ViewTree synced;
  Index index;
  Pins pins;
  // The service items that the last reconciliation left off disk for their
  // names (planner::plan_tree), ascending; kept until the next one.
  std::vector<planner::LeftOffDisk> left_off_disk;

  explicit View(NodeId root_id) : root(root_id) {}

  ViewTree& tree(Tree t);
  const ViewTree& tree(Tree t) const;

  // Cursor and pins always; trees and index only when the snapshot holds
  // them. The root and the items left off disk are kept.
  void load(const Snapshot& snapshot);
  // The same, taking the snapshot's trees and index instead of copying them.
  void load(Snapshot&& snapshot);
  // Takes the three trees, records equal across them stored once.
  void take_trees(Trees&& trees);
  // Removed paths, entries, deletes (whatever the version), upserts (the
  // remote tree keeps a record with a greater version).
  void apply(const Outcome& outcome);
  // Whether apply would change anything at all.
  bool changed_by(const Outcome& outcome) const;

  // The node's path in any tree of the drive; "" for `root`.
  static std::optional<std::string> path_in(const NodeId& root, const NodeMap& tree, const NodeId& id);
  // Where a child `name` of `parent` lies in `tree`: the bare name in the
  // root; none without a parent or when the parent has no path.
  static std::optional<std::string> child_path_in(const NodeId& root, const NodeMap& tree,
                                                  const std::optional<NodeId>& parent, std::string_view name);
  std::optional<std::string> local_path(const NodeId& id) const;
  // Where a child `name` of `parent` lies in the local tree.
  std::optional<std::string> child_path(const std::optional<NodeId>& parent, std::string_view name) const;
  // "/" count of the local path, else of the remote path, else 0.
  std::size_t local_depth(const NodeId& id) const;
  bool remote_visible(const NodeId& id) const;
  const IndexEntry* entry_of(const NodeId& id) const;
  // Entries at `path` and below it, ascending path order.
  std::vector<const IndexEntry*> entries_under(std::string_view path) const;
  // `id` first, then every descendant once, in the order the walk finds them.
  std::vector<NodeId> local_subtree(const NodeId& id) const;
  std::vector<NodeId> synced_subtree(const NodeId& id) const;

  View clone() const { return *this; }

  friend bool operator==(const View&, const View&) = default;
};

namespace engine {

// The part before the last "/"; empty when there is none.
std::string_view parent_path(std::string_view path);
// The text after the last "/"; all of it when there is none.
std::string last_component(std::string_view path);
// "{parent}/{name}", or `name` alone when `parent` is empty.
std::string join(std::string_view parent, std::string_view name);
// A folder entry at `path`: size and mtime 0, no inode, hash or conflict.
IndexEntry folder_entry(std::string path, const NodeId& id);

// `id` and its descendants in `tree`; see View::local_subtree.
std::vector<NodeId> subtree(const ViewTree& tree, const NodeId& id);

}  // namespace engine

}  // namespace drive
