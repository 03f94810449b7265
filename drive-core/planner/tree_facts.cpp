/*
 * Works out what a planner needs to know about one side of a sync: which nodes lie under a root,
 * which of them differ from the synced tree, and which id a parent and name lead to. visible()
 * builds a VisibleMap in id order, and dirty() and names() take that map as input. A VisibleSet
 * holds a bit per position of its VisibleMap, so its marks mean nothing without that map. The map
 * stores pointers into the NodeMap it came from, which must therefore outlive it.
 */
#include "drive/planner/tree_facts.h"

#include <algorithm>

#include "drive/planner/names.h"
#include "drive/selective/under.h"

namespace drive::planner {

std::size_t NameKeyHash::operator()(const NameKey& key) const noexcept {
  std::size_t h = std::hash<std::string>{}(key.lower);
  // The shifted copies of h make the mix depend on both parts, so equal names under different
  // parents spread out. Without a parent the name's hash stands alone.
  if (key.parent) h ^= std::hash<NodeId>{}(*key.parent) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::size_t VisibleMap::position(const NodeId& id) const {
  // Binary search relies on entries_ being sorted by id; visible() keeps that by appending in the
  // tree's order.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const Entry& entry, const NodeId& wanted) { return entry.first < wanted; });
  return it != entries_.end() && it->first == id ? static_cast<std::size_t>(it - entries_.begin()) : npos;
}

const NodeState* VisibleMap::find(const NodeId& id) const {
  const auto pos = position(id);
  return pos == npos ? nullptr : entries_[pos].second;
}

std::set<NodeId> VisibleSet::ids() const {
  std::set<NodeId> out;
  for (std::size_t pos = 0; pos < bits_.size(); ++pos) {
    // Positions rise with the ids, so the end is the right hint and each insert avoids a search.
    if (bits_[pos]) out.insert(out.end(), side_->at(pos).first);
  }
  return out;
}

NameKey key_of(const std::optional<NodeId>& parent, std::string_view name, Letters letters) {
  return {parent, letters == Letters::Exact ? std::string(name) : lower_name(name)};
}

NameKey key_of(const NodeState& node, Letters letters) { return key_of(node.parent_id, node.name, letters); }

VisibleMap visible(const NodeId& root, const NodeMap& tree) {
  // Reachable from the root is "under" the root alone, with the same bounds
  // and the same memo.
  const std::set<NodeId> roots{root};
  selective::Under reaches(tree, roots, root);
  VisibleMap out;
  out.reserve(tree.size());
  for (const auto& [id, node] : tree) {
    if (id == root) continue;
    if (reaches.check(node)) out.append(id, &node);
  }
  return out;
}

void mark_upwards(const NodeId& root, const VisibleMap& side, NodeId id, VisibleSet& marks) {
  while (id != root) {
    // Every ancestor of a visible node below the root is visible.
    const auto pos = side.position(id);
    // A position marked before ends the climb, because the earlier climb went on to mark the
    // ancestors too. Shared ancestors are thus walked once, not once per changed node.
    if (pos == VisibleMap::npos || !marks.insert_at(pos)) return;
    const NodeState* node = side.at(pos).second;
    if (!node->parent_id) return;
    id = *node->parent_id;
  }
}

VisibleSet dirty(const NodeId& root, const VisibleMap& side, const NodeMap& synced) {
  VisibleSet marks(side);
  // Both are in id order: walk them side by side instead of looking up.
  auto s = synced.begin();
  for (const auto& [id, node] : side) {
    while (s != synced.end() && s->first < id) ++s;
    const bool known = s != synced.end() && s->first == id;
    // A rename or move alone does not count as a change, and a known folder is marked just through
    // something below it. With ids 1 and 3 synced and 1 and 2 visible, 2 is unknown and so
    // changed.
    const bool changed =
        !known || (node->is_file() && (s->second.is_folder() || node->content_hash != s->second.content_hash));
    if (changed) mark_upwards(root, side, id, marks);
  }
  return marks;
}

NameIndex::NameIndex(std::size_t expected) {
  // Probing masks the hash, so the capacity must stay a power of two. Nine expected names need 18
  // slots and get 32.
  std::size_t capacity = 16;
  while (capacity < expected * 2) capacity *= 2;
  slots_.resize(capacity);
  entries_.reserve(expected);
}

// The slot holding the key, or the empty slot where it would go.
std::size_t NameIndex::probe(const NameKey& key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kEmpty) return i;
    if (slot.hash == hash && entries_[slot.entry].first == key) return i;
  }
}

void NameIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  // The stored hashes place the slots again without touching the keys; entries_ and the indexes
  // into it stay as they are.
  for (const Slot& slot : old) {
    if (slot.entry == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void NameIndex::insert_or_assign(NameKey key, const NodeId& id) {
  // At most half full, so that every probe ends at an empty slot soon.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const std::size_t hash = NameKeyHash{}(key);
  const std::size_t i = probe(key, hash);
  if (slots_[i].entry != kEmpty) {
    // For a duplicate key the later id wins. In names() that is the higher id, since the side is
    // walked in id order.
    entries_[slots_[i].entry].second = id;
    return;
  }
  slots_[i] = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
  entries_.emplace_back(std::move(key), id);
  ++size_;
}

const NodeId* NameIndex::find(const NameKey& key) const {
  // With no slots, the mask in probe() would wrap around and index past the end.
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[probe(key, NameKeyHash{}(key))];
  return slot.entry == kEmpty ? nullptr : &entries_[slot.entry].second;
}

NameIndex names(const VisibleMap& side, Letters letters) {
  NameIndex index(side.size());
  for (const auto& [id, node] : side) index.insert_or_assign(key_of(*node, letters), id);
  return index;
}

}  // namespace drive::planner
