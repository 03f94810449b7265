// The one bounded walk up a tree's parent links. Every upward walk of the
// engine goes through it, so that a loop of parent links, or a chain deeper
// than any real drive, ends after the same number of steps everywhere.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <type_traits>

#include "drive/core/node_map.h"

namespace drive {

// How far upward walks go: an item and 4096 ancestors.
inline constexpr std::size_t kMaxAncestors = 4096;

enum class WalkEnd {
  Stopped,  // `visit` answered false
  Missing,  // the next id has no record in the tree
  Top,      // a record without parent
  Limit,    // `limit` records were visited
};

// Calls `visit(const NodeState&)` with the record of `id`, then with its
// parent's, and so on, nearest first, for at most `limit` records. `tree` is a
// NodeMap, or a callable that answers an id with its record or nullptr.
template <class Tree, class Visit>
WalkEnd walk_up(const Tree& tree, NodeId id, std::size_t limit, Visit&& visit) {
  for (std::size_t visited = 0; visited < limit; ++visited) {
    const NodeState* node = nullptr;
    if constexpr (std::is_same_v<Tree, NodeMap>) {
      auto it = tree.find(id);
      if (it != tree.end()) node = &it->second;
    } else {
      node = tree(id);
    }
    if (node == nullptr) return WalkEnd::Missing;
    if (!visit(*node)) return WalkEnd::Stopped;
    if (!node->parent_id) return WalkEnd::Top;
    id = *node->parent_id;
  }
  return WalkEnd::Limit;
}

}  // namespace drive
