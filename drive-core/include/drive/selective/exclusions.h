// The user's excluded folders: cleaning a requested list before it is stored,
// reading the exclusion roots out of a drive's pins, and describing excluded
// folders for the desktop.
//
// All functions are pure, never fail and may be called from any thread; every
// upward walk is bounded, so loops and very deep chains of parent links in a
// malformed tree cannot make them run away.
//
// JSON of ExcludedFolder (the elements of the "sync_exclusions" reply): a
// compact object {"id": uuid text, "name": string or null, "path": [uuid
// text, ...]} with the members in this order.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "drive/core/json.h"
#include "drive/core/node_map.h"

namespace drive::selective {

// The requested ids without the drive root, without ids the remote tree holds
// as files and without ids that have another requested id among their
// ancestors (at most 4096 looked at); unknown ids pass. Ascending id order,
// no duplicates.
std::vector<NodeId> normalize(const NodeId& root, const NodeMap& remote, const std::vector<NodeId>& requested);

// The ids of the pins of kind excluded, ascending. Takes any ordered map from
// NodeId to a pin record with a `kind` member whose enum has `Excluded`, so
// that this module needs none of the store's code.
template <class PinMap>
std::set<NodeId> excluded_roots(const PinMap& pins) {
  std::set<NodeId> roots;
  for (const auto& [id, pin] : pins) {
    using Kind = std::remove_cvref_t<decltype(pin.kind)>;
    if (pin.kind == Kind::Excluded) roots.insert(roots.end(), id);
  }
  return roots;
}

struct ExcludedFolder {
  NodeId id;
  // The folder's name in the remote tree; absent when the tree lacks it.
  std::optional<std::string> name;
  // Its ancestors below the drive root, outermost first, ending with its
  // parent; empty directly in the root or when the tree lacks the folder.
  std::vector<NodeId> path;

  friend bool operator==(const ExcludedFolder&, const ExcludedFolder&) = default;
};

// One record per excluded id other than the root, ascending.
std::vector<ExcludedFolder> describe(const NodeId& root, const NodeMap& remote, const std::set<NodeId>& excluded);

void to_json(json::Json& j, const ExcludedFolder& folder);

}  // namespace drive::selective
