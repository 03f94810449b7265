// How pulled remote data lands in the store and in the View: one page of the
// change feed, and the kept records of a full snapshot. Changes of the drive's
// root folder are never applied, and trashed nodes are never stored. Used by
// SyncEngine::pull and SyncEngine::bootstrap; pure apart from the Staged or
// View they change; never fail.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/remote_node.h"
#include "drive/engine/view.h"
#include "drive/remote/change_records.h"
#include "drive/store/staged.h"

namespace drive::engine {

// Change page size of every list_changes call.
inline constexpr std::uint32_t kChangePage = 500;
// Page size of every snapshot call.
inline constexpr std::uint32_t kSnapshotPage = 1000;
// An Error::Http with this status from list_changes: the cursor is refused.
inline constexpr std::uint16_t kCursorRefused = 410;

// Trash or purge, or any change of a node marked trashed.
bool is_removal(const Change& change);

// Stages the page on the remote tree in feed order (removals as versioned
// deletes, everything else as upserts), then the page's cursor. Returns the
// number of removals.
std::uint64_t stage_changes(Staged& staged, const NodeId& root, const ChangePage& page);
// The same page on the View's remote tree, then its cursor. Returns the
// number of changes that altered the tree: a record it did not hold, or
// held otherwise (a record already there as the change has it, such as this
// device's own commit, or an older version, alters nothing).
std::uint64_t apply_changes(View& view, const ChangePage& page);

// The records of a snapshot to keep: not trashed and not the root, in order.
std::vector<NodeState> kept_nodes(const NodeId& root, const std::vector<RemoteNode>& nodes);

}  // namespace drive::engine
