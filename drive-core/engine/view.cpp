/*
 * Keeps the in-memory picture of a drive: three trees of nodes, the path index, the pins and the
 * cursor. load() fills it from a snapshot and apply() plays an Outcome onto it. changed_by()
 * predicts whether that apply would alter anything, so both must keep the same order and the same
 * version rule. A node's path is built by climbing parent ids to root, and finding an index entry
 * by node id goes through the local path. The engine functions at the end handle path strings and
 * subtrees without needing a View.
 */
#include "drive/engine/view.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "drive/core/walk_up.h"

namespace drive {

ViewTree& View::tree(Tree t) {
  switch (t) {
    case Tree::Remote: return remote;
    case Tree::Local: return local;
    case Tree::Synced: break;
  }
  return synced;
}

// The cast is harmless because the other overload only selects a member, and the result becomes
// const again on return.
const ViewTree& View::tree(Tree t) const { return const_cast<View*>(this)->tree(t); }

// Cursor and pins are replaced on every load, while trees and index stay as they are when the
// snapshot carries none. The trees are copied here because take_trees() consumes its argument.
void View::load(const Snapshot& snapshot) {
  cursor = snapshot.cursor;
  if (snapshot.trees) take_trees(Trees(*snapshot.trees));
  if (snapshot.index) index = *snapshot.index;
  pins = snapshot.pins;
}

void View::load(Snapshot&& snapshot) {
  cursor = snapshot.cursor;
  if (snapshot.trees) take_trees(std::move(*snapshot.trees));
  if (snapshot.index) index = std::move(*snapshot.index);
  pins = std::move(snapshot.pins);
}

void View::take_trees(Trees&& trees) {
  // Synced records mostly equal both sides once in sync; the local tree's
  // those of the remote one.
  trees[Tree::Local].share_equal(trees[Tree::Remote]);
  trees[Tree::Synced].share_equal(trees[Tree::Remote]);
  // This second pass catches synced records that differ from the remote side but equal the local
  // one, such as an edit not yet seen remotely.
  trees[Tree::Synced].share_equal(trees[Tree::Local]);
  // Sharing has to be finished before this loop, which moves the maps out of trees.
  for (Tree t : kTrees) tree(t).assign(std::move(trees[t]));
}

// Removals run before insertions, so an Outcome that both deletes and writes the same key ends
// with the written value, in whatever order it was put together.
void View::apply(const Outcome& outcome) {
  for (const auto& path : outcome.removed) index.erase(path);
  for (const auto& e : outcome.entries) index.insert_or_assign(e);
  for (const auto& [t, id] : outcome.deletes) tree(t).erase(id);
  for (const auto& [t, node] : outcome.upserts) {
    bool shared = false;
    for (Tree other : kTrees) {
      if (other == t) continue;
      const NodeMap& from = tree(other).nodes();
      auto at = from.find(node.id);
      // An equal record in another tree is shared instead of stored again. The whole record must
      // match, since the same id may carry a different name, parent or version in each tree.
      if (at != from.end() && at->second == node) {
        tree(t).upsert_shared(t, at);
        shared = true;
        break;
      }
    }
    if (!shared) tree(t).upsert(t, node);
  }
}

bool View::changed_by(const Outcome& outcome) const {
  // Replays the outcome over the touched keys only: key -> value after the
  // items so far (nullopt: absent).
  std::map<std::string, std::optional<IndexEntry>> entries;
  for (const auto& path : outcome.removed) entries[path] = std::nullopt;
  for (const auto& e : outcome.entries) entries[e.path] = e;
  // Only the final value of a key counts, so removing an entry and writing an equal one back is no
  // change.
  for (const auto& [path, value] : entries) {
    auto it = index.find(path);
    std::optional<IndexEntry> before;
    if (it != index.end()) before = it->second;
    if (before != value) return true;
  }

  std::map<std::pair<Tree, NodeId>, std::optional<NodeState>> nodes;
  // Looks at the outcome's own result first and at the tree second, so an upsert sees a delete of
  // the same node that came before it.
  auto node_now = [&](Tree t, const NodeId& id) -> std::optional<NodeState> {
    if (auto it = nodes.find({t, id}); it != nodes.end()) return it->second;
    if (const NodeState* n = tree(t).find(id)) return *n;
    return std::nullopt;
  };
  for (const auto& [t, id] : outcome.deletes) nodes[{t, id}] = std::nullopt;
  for (const auto& [t, node] : outcome.upserts) {
    std::optional<NodeState> now = node_now(t, node.id);
    // With version 5 in the remote tree, an upsert of version 4 is ignored. After a delete in the
    // same outcome there is no version left to compare, so version 4 is taken. Equal versions also
    // pass.
    if (t == Tree::Remote && now && now->version > node.version) continue;
    nodes[{t, node.id}] = node;
  }
  for (const auto& [key, value] : nodes) {
    std::optional<NodeState> before;
    if (const NodeState* n = tree(key.first).find(key.second)) before = *n;
    if (before != value) return true;
  }
  return false;
}

std::optional<std::string> View::path_in(const NodeId& root, const NodeMap& tree, const NodeId& id) {
  if (id == root) return std::string();
  std::vector<const std::string*> names;
  bool reached = false;
  // The limit allows for the node itself plus kMaxAncestors above it, and it also ends the climb
  // when parent ids form a loop.
  walk_up(tree, id, kMaxAncestors + 1, [&](const NodeState& node) {
    names.push_back(&node.name);
    reached = node.parent_id == root;
    return !reached;
  });
  // The climb ran out at a missing record, a node without a parent or the limit, so the node is
  // not connected to root.
  if (!reached) return std::nullopt;
  std::string path;
  // Names were gathered from the node upwards, as leaf, mid, top, and are read backwards to give
  // "top/mid/leaf".
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) path += '/';
    path += **it;
  }
  return path;
}

std::optional<std::string> View::child_path_in(const NodeId& root, const NodeMap& tree,
                                               const std::optional<NodeId>& parent, std::string_view name) {
  if (!parent) return std::nullopt;
  auto path = path_in(root, tree, *parent);
  if (!path) return std::nullopt;
  // When the parent is root its path is empty, and join() then adds no leading slash.
  return engine::join(*path, name);
}

std::optional<std::string> View::local_path(const NodeId& id) const { return path_in(root, local.nodes(), id); }

std::optional<std::string> View::child_path(const std::optional<NodeId>& parent, std::string_view name) const {
  return child_path_in(root, local.nodes(), parent, name);
}

// Counts the slashes, so "top/mid/leaf" has depth 2 and a top-level node 0. A node connected in
// neither tree also gives 0, so 0 does not prove that it exists.
std::size_t View::local_depth(const NodeId& id) const {
  auto path = local_path(id);
  if (!path) path = path_in(root, remote.nodes(), id);
  if (!path) return 0;
  return static_cast<std::size_t>(std::count(path->begin(), path->end(), '/'));
}

bool View::remote_visible(const NodeId& id) const { return path_in(root, remote.nodes(), id).has_value(); }

// The lookup uses the node's present local path, so after a move an entry still filed under the
// old path is not found. The pointer leads into index.
const IndexEntry* View::entry_of(const NodeId& id) const {
  auto path = local_path(id);
  if (!path) return nullptr;
  auto it = index.find(*path);
  return it == index.end() ? nullptr : &it->second;
}

std::vector<const IndexEntry*> View::entries_under(std::string_view path) const {
  std::vector<const IndexEntry*> out;
  const std::string exact(path);
  if (auto it = index.find(exact); it != index.end()) out.push_back(&it->second);
  // Scanning starts at the path plus a slash because siblings such as "docs-1/z" sort between
  // "docs" and "docs/a", which would cut short a scan begun at the path itself.
  const std::string prefix = exact + "/";
  for (auto it = index.lower_bound(prefix); it != index.end() && it->first.starts_with(prefix); ++it)
    out.push_back(&it->second);
  return out;
}

std::vector<NodeId> View::local_subtree(const NodeId& id) const { return engine::subtree(local, id); }

std::vector<NodeId> View::synced_subtree(const NodeId& id) const { return engine::subtree(synced, id); }

namespace engine {

// The result is a view into the argument, whose text must outlive it. A top-level name gives an
// empty path, which join() accepts as the parent.
std::string_view parent_path(std::string_view path) {
  auto at = path.rfind('/');
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string join(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string out;
  out.reserve(parent.size() + 1 + name.size());
  out.append(parent).append("/").append(name);
  return out;
}

IndexEntry folder_entry(std::string path, const NodeId& id) {
  IndexEntry e;
  e.path = std::move(path);
  e.id = id;
  e.kind = NodeKind::Folder;
  return e;
}

// The starting id comes first even when the tree has no record of it, and a parent is listed
// before the descendants reached through it.
std::vector<NodeId> subtree(const ViewTree& tree, const NodeId& id) {
  std::vector<NodeId> out{id};
  std::unordered_set<NodeId> seen{id};
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    NodeId current = stack.back();
    stack.pop_back();
    for (const NodeId& child : tree.children(current)) {
      // Marking each id when it is first met keeps a loop of parent ids from running forever.
      if (child == current || !seen.insert(child).second) continue;
      out.push_back(child);
      stack.push_back(child);
    }
  }
  return out;
}

}  // namespace engine

}  // namespace drive
