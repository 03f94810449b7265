// Facts about one side of a drive that planning asks about every node:
// which nodes count at all (reachable from the root), which subtrees carry a
// change against the synced tree, and the case-insensitive name index.
//
// Pure, never fail, callable from any thread. Every upward walk is bounded:
// visibility gives up after 4097 parent links or at a loop, and marking stops
// at the first ancestor already marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drive/core/node_map.h"

namespace drive::planner {

// Records of one tree that are reachable from the root, borrowed from it, in
// ascending id order. A sorted array rather than a node map: it is built in
// order once and then only looked up.
class VisibleMap {
 public:
  using Entry = std::pair<NodeId, const NodeState*>;

  void reserve(std::size_t n) { entries_.reserve(n); }
  // Appends; ids must come in ascending order.
  void append(const NodeId& id, const NodeState* node) { entries_.emplace_back(id, node); }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // nullptr when the id is not visible.
  const NodeState* find(const NodeId& id) const;
  // The id's place in the order, npos when it is not visible.
  std::size_t position(const NodeId& id) const;
  const Entry& at(std::size_t pos) const { return entries_[pos]; }
  bool contains(const NodeId& id) const { return find(id) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// A set of the visible ids of one side (a flag per entry of its map, so that
// marking whole subtrees costs no allocation). Borrows the map.
class VisibleSet {
 public:
  explicit VisibleSet(const VisibleMap& side) : side_(&side), bits_(side.size(), false) {}

  bool contains(const NodeId& id) const {
    const auto pos = side_->position(id);
    return pos != VisibleMap::npos && bits_[pos];
  }
  bool contains_at(std::size_t pos) const { return pos != VisibleMap::npos && bits_[pos]; }
  // False when it was there already.
  bool insert_at(std::size_t pos) {
    if (bits_[pos]) return false;
    bits_[pos] = true;
    return true;
  }
  // The ids in ascending order.
  std::set<NodeId> ids() const;

 private:
  const VisibleMap* side_;
  std::vector<bool> bits_;
};

// How one side tells names apart. The service, and a disk that folds letter
// case, hold no two names in a folder that differ only in letter case; a
// case-sensitive disk does.
enum class Letters : std::uint8_t { Folded, Exact };

// (parent, name as the side compares it): two items with equal keys cannot
// both exist on that side.
struct NameKey {
  std::optional<NodeId> parent;
  std::string lower;  // the lower-case name; the name itself for Letters::Exact
  friend bool operator==(const NameKey&, const NameKey&) = default;
};

struct NameKeyHash {
  std::size_t operator()(const NameKey& key) const noexcept;
};

// The case-insensitive name index of one side: key to id. An open-addressing
// table over one array, since it is built once per plan for every visible
// node and then only looked up.
class NameIndex {
 public:
  NameIndex() = default;
  explicit NameIndex(std::size_t expected);

  // Replaces the id of a key already present.
  void insert_or_assign(NameKey key, const NodeId& id);
  // nullptr when no node has the key.
  const NodeId* find(const NameKey& key) const;
  bool contains(const NameKey& key) const { return find(key) != nullptr; }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t entry = kEmpty;  // index into entries_
  };
  static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);

  std::size_t probe(const NameKey& key, std::size_t hash) const;
  void grow();

  std::vector<Slot> slots_;
  std::vector<std::pair<NameKey, NodeId>> entries_;
  std::size_t size_ = 0;
};

// The key of a record, and of a place given apart.
NameKey key_of(const NodeState& node, Letters letters = Letters::Folded);
NameKey key_of(const std::optional<NodeId>& parent, std::string_view name, Letters letters = Letters::Folded);

// Nodes whose parent chain reaches `root` through records of the tree within
// 4097 links and without a loop; never the root itself.
// The map borrows the tree's records, so the tree must outlive it.
VisibleMap visible(const NodeId& root, const NodeMap& tree);
VisibleMap visible(const NodeId& root, NodeMap&& tree) = delete;

// Nodes that are new against `synced`, or files with other content than
// synced, together with all their visible ancestors below `root`.
VisibleSet dirty(const NodeId& root, const VisibleMap& side, const NodeMap& synced);

// Key to id; of several nodes with one key the greatest id stays.
NameIndex names(const VisibleMap& side, Letters letters = Letters::Folded);

// Inserts the visible `id` and its ancestors in `side` into `marks`, stopping
// at `root`, at an id already marked, at a missing record or at an absent
// parent.
void mark_upwards(const NodeId& root, const VisibleMap& side, NodeId id, VisibleSet& marks);

}  // namespace drive::planner
