/*
 * Keeps a drive's nodes in nodes_, ordered by id, with children_ as an index from a parent to its
 * child ids. insert, erase and set_parent keep the two in step, so a stored node's parent must not
 * be assigned directly. Trashed nodes stay in both, which is why lookups for live items test
 * live() themselves.
 */
#include "tree.h"

#include <deque>

#include <unicode/unistr.h>

namespace drive::fake {

namespace {

// Case folding goes further than lowercasing: "Straße" and "STRASSE" both become "strasse".
std::string folded(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  std::string out;
  text.foldCase().toUTF8String(out);
  return out;
}

}  // namespace

bool valid_name(std::string_view name) {
  // The limit counts UTF-8 bytes, not characters.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Tree::Tree(const NodeId& root, std::int64_t now) : root_(root) {
  Node r;
  r.id = root;
  r.kind = NodeKind::Folder;
  r.updated_ms = now;
  nodes_.emplace(root, std::move(r));
}

Node* Tree::find(const NodeId& id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

const Node* Tree::find(const NodeId& id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

bool Tree::live_folder(const NodeId& id) const {
  const Node* n = find(id);
  return n != nullptr && n->live() && n->is_folder();
}

const Node* Tree::holder(const NodeId& parent, std::string_view name, const std::optional<NodeId>& except,
                         bool fold_case) const {
  auto kids = children_.find(parent);
  if (kids == children_.end()) return nullptr;
  std::string key = fold_case ? folded(name) : std::string(name);
  for (const NodeId& id : kids->second) {
    const Node* n = find(id);
    // `except` lets a node be renamed or moved without clashing with itself.
    if (n == nullptr || !n->live() || (except && *except == id)) continue;
    if ((fold_case ? folded(n->name) : n->name) == key) return n;
  }
  return nullptr;
}

// A node counts as within itself. The step limit ends the climb if parent links ever form a loop.
bool Tree::within(const NodeId& id, const NodeId& ancestor) const {
  std::optional<NodeId> at = id;
  for (std::size_t steps = 0; at && steps <= nodes_.size(); ++steps) {
    if (*at == ancestor) return true;
    const Node* n = find(*at);
    if (n == nullptr) return false;
    at = n->parent;
  }
  return false;
}

void Tree::unlink(const Node& node) {
  if (!node.parent) return;
  auto kids = children_.find(*node.parent);
  if (kids == children_.end()) return;
  kids->second.erase(node.id);
  if (kids->second.empty()) children_.erase(kids);
}

Node& Tree::insert(Node node) {
  NodeId id = node.id;
  // The old node's parent is known only until it is overwritten, so its index entry goes first.
  if (const Node* old = find(id)) unlink(*old);
  Node& stored = nodes_.insert_or_assign(id, std::move(node)).first->second;
  if (stored.parent) children_[*stored.parent].insert(id);
  return stored;
}

// Removes this one node only; its children keep naming it as their parent, so dropping a folder
// means erasing its subtree as well.
void Tree::erase(const NodeId& id) {
  if (const Node* n = find(id)) unlink(*n);
  nodes_.erase(id);
}

void Tree::set_parent(Node& node, const NodeId& parent) {
  // Has to run before the parent changes, since unlink finds the index entry through the old one.
  unlink(node);
  node.parent = parent;
  children_[parent].insert(node.id);
}

std::vector<const Node*> Tree::live_page(const std::optional<NodeId>& parent, const std::optional<NodeId>& after,
                                         std::size_t limit) const {
  std::vector<const Node*> out;
  // `after` is exclusive: passing the last id of one page starts the next page behind it.
  auto it = after ? nodes_.upper_bound(*after) : nodes_.begin();
  for (; it != nodes_.end() && out.size() < limit; ++it) {
    const Node& n = it->second;
    if (!n.live() || (parent && n.parent != *parent)) continue;
    out.push_back(&n);
  }
  return out;
}

std::vector<NodeId> Tree::subtree(const NodeId& id) const {
  std::vector<NodeId> out;
  if (find(id) == nullptr) return out;
  std::deque<NodeId> queue{id};
  // The size limit stops the walk if the index contains a loop; without one, each node is taken
  // once.
  while (!queue.empty() && out.size() <= nodes_.size()) {
    NodeId at = queue.front();
    queue.pop_front();
    out.push_back(at);
    auto kids = children_.find(at);
    if (kids == children_.end()) continue;
    for (const NodeId& child : kids->second)
      if (child != at) queue.push_back(child);
  }
  return out;
}

std::vector<const Node*> Tree::trashed_roots() const {
  std::vector<const Node*> out;
  for (const auto& [id, n] : nodes_)
    if (!n.live() && n.trashed_with == id) out.push_back(&n);
  return out;
}

}  // namespace drive::fake
