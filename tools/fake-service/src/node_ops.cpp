/*
 * Creates, renames, moves, trashes, restores and purges the nodes of a drive's tree. Creating and
 * updating share one check of the name and its place. Trashing marks the nodes it takes with the
 * id it was asked for, and restoring reads that mark to find what to bring back. Changes to
 * existing nodes raise the version before the feed entry is recorded, so the entry is made from
 * the node's new state. Trashing and purging end by dropping conflict pairs that lost a node.
 */
#include "node_ops.h"

#include <algorithm>

namespace drive::fake {

namespace {

Outcome<Node*> live_node(Drive& drive, const NodeId& id) {
  Node* n = drive.tree.find(id);
  if (n == nullptr || !n->live()) return refuse(404, "not_found", "no such node");
  return n;
}

Outcome<Done> check_parent(const Drive& drive, const NodeId& parent) {
  const Node* p = drive.tree.find(parent);
  if (p == nullptr || !p->live()) return refuse(404, "parent_not_found", "no such folder");
  if (!p->is_folder()) return refuse(409, "not_a_folder", "the parent is a file");
  return Done{};
}

// The version raised here is what a later `if_version` is compared with, so a change that skips
// this call would go unnoticed by a client holding the old version.
void touch(Node& n, std::int64_t now) {
  n.version += 1;
  n.updated_ms = now;
}

}  // namespace

Outcome<Done> check_place(const State& state, const Drive& drive, const NodeId& parent, const std::string& name,
                          const std::optional<NodeId>& self) {
  if (!valid_name(name)) return refuse(422, "invalid_name", "the name is not allowed");
  auto p = check_parent(drive, parent);
  if (!p) return p.refusal();
  // `self` is handed over so that a node does not clash with its own name, for example when only
  // the case of its name changes.
  if (const Node* h = drive.tree.holder(parent, name, self, state.case_insensitive))
    return refuse_with(409, "name_taken", "another item has this name", drive, *h);
  return Done{};
}

Outcome<ApiNode> create_folder(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                               const NodeId& parent, const std::string& name, bool* created) {
  *created = false;
  // The id is looked up before the name, since a repeated request would otherwise be refused
  // because of the very folder it made earlier. A folder since renamed, moved or trashed no longer
  // matches and gives "id_taken".
  if (const Node* existing = drive.tree.find(id)) {
    if (existing->live() && existing->is_folder() && existing->parent == parent && existing->name == name)
      return api_node(drive, *existing);
    return refuse_with(409, "id_taken", "another item has this id", drive, *existing);
  }
  auto place = check_place(state, drive, parent, name, std::nullopt);
  if (!place) return place.refusal();
  Node n;
  n.id = id;
  n.parent = parent;
  n.kind = NodeKind::Folder;
  n.name = name;
  n.updated_ms = state.now();
  Node& stored = drive.tree.insert(std::move(n));
  record(state, drive, ChangeOp::Create, stored, actor);
  *created = true;
  return api_node(drive, stored);
}

Outcome<ApiNode> update_node(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                             std::optional<std::int64_t> if_version, const std::optional<std::string>& name,
                             const std::optional<NodeId>& parent) {
  auto found = live_node(drive, id);
  if (!found) return found.refusal();
  Node& n = **found;
  // The root must be refused before `*n.parent` is read below; value_or evaluates that argument
  // even when the request names a parent.
  if (id == drive.tree.root()) return refuse(403, "root_folder", "the drive's root cannot change");
  if (if_version && *if_version != n.version)
    return refuse_with(412, "precondition_failed", "the node has changed", drive, n);
  std::string new_name = name.value_or(n.name);
  NodeId new_parent = parent.value_or(*n.parent);
  // Nothing to change means no new version and no feed entry. A stale `if_version` has already
  // been refused by then.
  if (new_name == n.name && new_parent == *n.parent) return api_node(drive, n);
  // A folder placed below itself would form a loop cut off from the root.
  if (n.is_folder() && drive.tree.within(new_parent, id))
    return refuse(409, "move_into_self", "a folder cannot move into itself");
  auto place = check_place(state, drive, new_parent, new_name, id);
  if (!place) return place.refusal();
  n.name = std::move(new_name);
  drive.tree.set_parent(n, new_parent);
  touch(n, state.now());
  record(state, drive, ChangeOp::Move, n, actor);
  return api_node(drive, n);
}

Outcome<Done> trash_node(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                         std::optional<std::int64_t> if_version) {
  auto found = live_node(drive, id);
  if (!found) return found.refusal();
  if (id == drive.tree.root()) return refuse(403, "root_folder", "the drive's root cannot be trashed");
  if (if_version && *if_version != (*found)->version)
    return refuse_with(412, "precondition_failed", "the node has changed", drive, **found);
  std::int64_t now = state.now();
  for (const NodeId& each : drive.tree.subtree(id)) {
    Node* n = drive.tree.find(each);
    // Nodes trashed earlier keep their own mark. If file B is trashed and then its folder A, B
    // still carries B, so restoring A leaves B in the trash.
    if (n == nullptr || !n->live()) continue;
    n->trashed_ms = now;
    n->trashed_with = id;
    touch(*n, now);
    record(state, drive, ChangeOp::Trash, *n, actor);
  }
  close_conflicts(drive);
  return Done{};
}

Outcome<ApiNode> restore_node(State& state, Drive& drive, const Actor& actor, const NodeId& id) {
  Node* top = drive.tree.find(id);
  if (top == nullptr || top->live()) return refuse(404, "not_found", "the node is not in the trash");
  NodeId parent = top->parent && drive.tree.live_folder(*top->parent) ? *top->parent : drive.tree.root();
  if (const Node* h = drive.tree.holder(parent, top->name, id, state.case_insensitive))
    return refuse_with(409, "name_taken", "another item has this name", drive, *h);
  // Copied because the loop clears the top node's mark, and its descendants are still to be
  // compared with it. If B went to the trash with its folder A, restoring B alone uses A as the
  // group: B goes under the root, along with those of its descendants that carry A.
  std::optional<NodeId> group = top->trashed_with;
  drive.tree.set_parent(*top, parent);
  std::int64_t now = state.now();
  for (const NodeId& each : drive.tree.subtree(id)) {
    Node* n = drive.tree.find(each);
    if (n == nullptr || n->live() || (each != id && n->trashed_with != group)) continue;
    n->trashed_ms.reset();
    n->trashed_with.reset();
    touch(*n, now);
    record(state, drive, ChangeOp::Restore, *n, actor);
  }
  return api_node(drive, *drive.tree.find(id));
}

Outcome<Done> purge_node(State& state, Drive& drive, const Actor& actor, const NodeId& id) {
  if (drive.tree.find(id) == nullptr) return refuse(404, "not_found", "no such node");
  if (id == drive.tree.root()) return refuse(403, "root_folder", "the drive's root cannot be removed");
  std::vector<NodeId> gone = drive.tree.subtree(id);
  // Turns a parent-first list into a children-first one. The ids are held in a separate vector, as
  // the loop erases the nodes themselves.
  std::reverse(gone.begin(), gone.end());
  std::int64_t now = state.now();
  for (const NodeId& each : gone) {
    Node* n = drive.tree.find(each);
    if (n == nullptr) continue;
    touch(*n, now);
    // A live node can be purged directly and gets its trash time here; one already in the trash
    // keeps the earlier time. The entry must be recorded before the erase, after which `n` no
    // longer points to a node.
    if (!n->trashed_ms) n->trashed_ms = now;
    record(state, drive, ChangeOp::Purge, *n, actor);
    for (auto it = drive.revisions.begin(); it != drive.revisions.end();)
      it = it->second.node == each ? drive.revisions.erase(it) : std::next(it);
    drive.tree.erase(each);
  }
  close_conflicts(drive);
  return Done{};
}

// Has to run after the nodes are marked or erased, as it judges by the tree's present state; a
// missing node counts as not live. Restoring a node does not bring its pair back.
void close_conflicts(Drive& drive) {
  auto live = [&](const NodeId& id) {
    const Node* n = drive.tree.find(id);
    return n != nullptr && n->live();
  };
  std::erase_if(drive.conflicts, [&](const Conflict& c) { return !live(c.original) || !live(c.copy); });
}

}  // namespace drive::fake
