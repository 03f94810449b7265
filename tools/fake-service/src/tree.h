// One drive's node tree: folders and files under the drive's root folder
// (whose id is the drive's namespace id), with a version per node that every
// change raises by one, and a trash. Trashing a folder trashes its live
// subtree with it (each node remembers which trash took it), and restoring
// the folder brings back exactly those nodes. Names are unique among the
// live children of a folder, compared byte for byte, or after Unicode case
// folding when the drive is switched to case-insensitive names.
//
// Not thread-safe: the service's state lock guards every call. Every walk is
// bounded by the number of nodes, so a malformed parent chain cannot loop.
// Each folder's children are indexed, so finding a name's holder or a
// subtree costs the folder's size, not the drive's: a node's parent changes
// only through `set_parent`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"

namespace drive::fake {

struct Node {
  NodeId id;
  std::optional<NodeId> parent;
  NodeKind kind = NodeKind::Folder;
  std::string name;
  std::int64_t version = 1;
  std::optional<RevisionId> revision;
  std::optional<std::int64_t> trashed_ms;
  // The node whose trashing took this one along (itself when trashed alone).
  std::optional<NodeId> trashed_with;
  std::int64_t updated_ms = 0;

  bool live() const { return !trashed_ms.has_value(); }
  bool is_folder() const { return kind == NodeKind::Folder; }
};

// Non-empty, at most 255 bytes, not "." or "..", no "/" and no NUL.
bool valid_name(std::string_view name);

class Tree {
 public:
  Tree(const NodeId& root, std::int64_t now);

  const NodeId& root() const { return root_; }
  Node* find(const NodeId& id);
  const Node* find(const NodeId& id) const;
  bool live_folder(const NodeId& id) const;

  // The live child of `parent` that holds `name`, other than `except`.
  const Node* holder(const NodeId& parent, std::string_view name, const std::optional<NodeId>& except,
                     bool fold_case) const;
  // Whether `ancestor` is `id` or lies on its parent chain.
  bool within(const NodeId& id, const NodeId& ancestor) const;

  Node& insert(Node node);
  void erase(const NodeId& id);
  void set_parent(Node& node, const NodeId& parent);

  // Live nodes in id order after `after`, at most `limit`, the root included;
  // with `parent`, only that folder's children.
  std::vector<const Node*> live_page(const std::optional<NodeId>& parent, const std::optional<NodeId>& after,
                                     std::size_t limit) const;
  // Trashed nodes that were trashed themselves (not taken along), in id order.
  std::vector<const Node*> trashed_roots() const;
  // The node and its descendants, parents before children.
  std::vector<NodeId> subtree(const NodeId& id) const;

 private:
  void unlink(const Node& node);

  NodeId root_;
  std::map<NodeId, Node> nodes_;
  // Parent id -> the ids of its children, live or trashed.
  std::map<NodeId, std::set<NodeId>> children_;
};

}  // namespace drive::fake
