// PathStates: one drive's table of per-path sync states for file-manager
// badges, built from the drive's snapshot, its queued operations and the
// runner's Signals, corrected path by path (settle) and compared (changed)
// so that only paths whose badge really changed are announced.
//
// A folder's badge includes what lies below it: every folder keeps counters
// of the own states syncing..error strictly below it, so asking for a badge
// never walks a subtree and changing one path costs its depth.
//
// Not locked: one owner at a time (the Overlays registry serializes access).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/overlay/overlay_paths.h"
#include "drive/overlay/path_state.h"
#include "drive/store/records.h"

namespace drive {

// What the runner knows that the snapshot does not say.
struct Signals {
  std::set<std::string> errors;  // paths with a per-path failure
  std::set<NodeId> conflicts;    // nodes of the service's open conflicts
  bool stalled = false;          // nothing moves (runner::stalled)
  bool uploads_held = false;     // file uploads held for a quota problem
  bool read_only_drive = false;  // local changes cannot go up
};

// Counters of one folder for syncing, waiting, read_only, conflict, error.
struct StateCounts {
  std::array<std::uint32_t, 5> counts{};
  bool zero() const;
  friend bool operator==(const StateCounts&, const StateCounts&) = default;
};

// The local-index part of one store change: entries put and paths removed.
struct IndexDelta {
  std::span<const IndexEntry> put;
  std::span<const std::string> removed;
};

class PathStates {
 public:
  using Ids = std::unordered_map<std::string, std::pair<NodeId, NodeKind>>;

  // The whole table. `now` is the wall clock in ms: an operation due more
  // than 1000 ms later is waiting, one due sooner is syncing.
  static PathStates build(const overlay::ViewRef& view, std::span<const PendingOp> ops, const Signals& signals,
                          std::int64_t now);

  // The badge of a relative path; none for a path the table does not know
  // (no own state, not in the index, not the root).
  std::optional<PathState> state(const std::string& path) const;

  // Sets or clears (none) the path's own state, keeping the counters right.
  void set_own(const std::string& path, std::optional<PathState> state);

  // The excluded folder that covers `path` (the longest), or none.
  std::optional<std::string> excluded_root(const std::string& path) const;

  // Applies one result: the index change, then `state` as the path's own
  // state, then conflict for put entries that record a conflict. Returns the
  // affected paths whose badge changed, in byte order.
  std::vector<std::string> settle(const std::string& path, std::optional<PathState> state, const IndexDelta& delta);

  // Paths whose badge differs between the tables, in byte order; none when
  // their excluded folders differ (every badge may have changed).
  static std::optional<std::vector<std::string>> changed(const PathStates& old_table, const PathStates& new_table);

  const std::unordered_map<std::string, PathState>& own() const { return own_; }
  const std::unordered_map<std::string, StateCounts>& counts() const { return counts_; }
  const Ids& ids() const { return ids_; }
  const std::set<std::string>& excluded() const { return excluded_; }

  friend bool operator==(const PathStates&, const PathStates&) = default;

 private:
  std::unordered_map<std::string, PathState> own_;
  std::unordered_map<std::string, StateCounts> counts_;
  Ids ids_;
  std::set<std::string> excluded_;
};

}  // namespace drive
