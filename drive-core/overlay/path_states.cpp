/*
 * Works out the badge of each path in one drive from its index, its pending operations and outside
 * signals. Building gathers the most severe state per path and stores it through set_own, which
 * keeps the own states and the per-folder counters in step. Those counters let state() answer for
 * a folder without visiting what lies below it. A finished operation updates the table in place
 * through settle, while changed compares two whole tables; both return the paths whose visible
 * state differs.
 */
#include "drive/overlay/path_states.h"

#include <algorithm>
#include <limits>

#include "drive/op/op.h"
#include "drive/selective/exclusions.h"

namespace drive {
namespace {

// Index into StateCounts of a counted state; none for excluded and synced.
std::optional<std::size_t> slot(PathState s) {
  // Relies on the enum running from mild to severe: Syncing gives 0, Waiting 1 and Error 4.
  if (s < PathState::Syncing) return std::nullopt;
  return static_cast<std::size_t>(s) - static_cast<std::size_t>(PathState::Syncing);
}

// An operation due within this span already shows as Syncing.
constexpr std::int64_t kDueSlackMs = 1000;

// True only for operations that send a file; creating or restoring a folder is not affected by
// held uploads.
bool upload_of_file(const Op& op) {
  if (op.is<Op::Upload>()) return true;
  if (const auto* c = op.get_if<Op::CreateRemote>()) return c->node.kind == NodeKind::File;
  if (const auto* r = op.get_if<Op::RestoreRemote>()) return r->node.kind == NodeKind::File;
  return false;
}

// The first matching rule wins, so the order matters: a read-only drive outranks a stall, and a
// stall outranks an operation in flight.
PathState op_state(const PendingOp& p, const Signals& signals, std::int64_t now) {
  const bool upward = writes_to_service(p.payload.kind());
  if (upward && signals.read_only_drive) return PathState::ReadOnly;
  if (signals.stalled) return PathState::Waiting;
  if (signals.uploads_held && upload_of_file(p.payload)) return PathState::Waiting;
  if (p.state == OpState::InFlight) return PathState::Syncing;
  // Saturating: a time near the end of the range is simply later.
  if (now > std::numeric_limits<std::int64_t>::max() - kDueSlackMs || p.next_attempt_at > now + kDueSlackMs) return PathState::Waiting;
  return PathState::Syncing;
}

// Keeps the more severe state, which makes the order of the passes in build irrelevant.
void merge(std::unordered_map<std::string, PathState>& scratch, const std::string& path, PathState s) {
  auto [it, inserted] = scratch.try_emplace(path, s);
  if (!inserted) it->second = most_severe(it->second, s);
}

}  // namespace

bool StateCounts::zero() const {
  return std::all_of(counts.begin(), counts.end(), [](std::uint32_t c) { return c == 0; });
}

PathStates PathStates::build(const overlay::ViewRef& view, std::span<const PendingOp> ops, const Signals& signals,
                             std::int64_t now) {
  PathStates t;
  for (const auto& [path, entry] : view.index) t.ids_.emplace(path, std::make_pair(entry.id, entry.kind));
  for (const NodeId& id : selective::excluded_roots(view.pins)) {
    // A pinned node without a path in the local tree is left out.
    if (auto p = View::path_in(view.root, view.local, id)) t.excluded_.insert(std::move(*p));
  }

  // States are merged here first, so that each path reaches set_own once, with its final state.
  std::unordered_map<std::string, PathState> scratch;
  for (const PendingOp& p : ops) {
    auto path = overlay::op_path(view, p.payload);
    if (!path) continue;
    const OpKind kind = p.payload.kind();
    if (kind == OpKind::Evict) continue;
    // Needs excluded_ to be filled already. Below an excluded folder only operations that write to
    // the service still count.
    if (!writes_to_service(kind) && t.excluded_root(*path)) continue;
    merge(scratch, *path, op_state(p, signals, now));
  }
  for (const auto& [path, entry] : view.index) {
    if (entry.conflict_of) merge(scratch, entry.path, PathState::Conflict);
  }
  for (const NodeId& id : signals.conflicts) {
    auto path = View::path_in(view.root, view.local, id);
    // The empty path is the drive folder, which gets no conflict of its own.
    if (path && !path->empty()) merge(scratch, *path, PathState::Conflict);
  }
  // These paths need not be in the index; an own state is enough to make a path known.
  for (const std::string& path : signals.errors) merge(scratch, path, PathState::Error);

  for (const auto& [path, s] : scratch) t.set_own(path, s);
  return t;
}

std::optional<std::string> PathStates::excluded_root(const std::string& path) const {
  if (excluded_.empty()) return std::nullopt;
  // The nearest covering folder is the longest.
  if (excluded_.count(path) != 0) return path;
  // Ancestors come nearest first, so "docs/sub" is found before "docs". Whole paths are compared,
  // so "docs" does not cover "docs2".
  for (const std::string& up : overlay::ancestors(path)) {
    if (excluded_.count(up) != 0) return up;
  }
  return std::nullopt;
}

std::optional<PathState> PathStates::state(const std::string& path) const {
  auto own = own_.find(path);
  if (own == own_.end() && !path.empty() && ids_.count(path) == 0) return std::nullopt;

  // An own state beats exclusion, so a waiting upload inside an excluded folder still shows as
  // Waiting.
  PathState base = own != own_.end()       ? own->second
                   : excluded_root(path) ? PathState::Excluded
                                         : PathState::Synced;

  std::optional<PathState> aggregate;
  if (auto c = counts_.find(path); c != counts_.end()) {
    // Searches from the most severe slot down. Counts {0, 1, 0, 0, 1} stop at slot 4, and adding
    // Syncing's value of 2 gives Error.
    for (std::size_t i = c->second.counts.size(); i-- > 0;) {
      if (c->second.counts[i] != 0) {
        aggregate = static_cast<PathState>(i + static_cast<std::size_t>(PathState::Syncing));
        break;
      }
    }
  }
  if (!aggregate) return base;
  if (base == PathState::Excluded) {
    // A folder left out shows conflicts and errors below it, nothing milder.
    return *aggregate >= PathState::Conflict ? *aggregate : PathState::Excluded;
  }
  return most_severe(base, *aggregate);
}

// No state clears the path's own state. Own states must change through here, or the counters of
// the folders above go wrong.
void PathStates::set_own(const std::string& path, std::optional<PathState> state) {
  std::optional<PathState> old;
  if (!state) {
    auto it = own_.find(path);
    if (it == own_.end()) return;
    old = it->second;
    own_.erase(it);
  } else {
    auto [it, inserted] = own_.try_emplace(path, *state);
    if (!inserted) {
      // Returning early keeps a repeated state from being counted twice.
      if (it->second == *state) return;
      old = it->second;
      it->second = *state;
    }
  }

  // The path itself is not among its ancestors, so a counter covers only what lies below its
  // folder.
  const std::vector<std::string> up = overlay::ancestors(path);
  // The old state leaves the counters before the new one enters. When "a/b/c" goes from Error to
  // Synced, slot 4 drops by one in "a/b", "a" and the root, and nothing is added, because Synced
  // has no slot.
  if (auto s = old ? slot(*old) : std::nullopt) {
    for (const std::string& a : up) {
      auto it = counts_.find(a);
      if (it == counts_.end()) continue;
      auto& n = it->second.counts[*s];
      if (n > 0) --n;
      // Dropping all-zero entries limits the map to folders with something counted below them.
      if (it->second.zero()) counts_.erase(it);
    }
  }
  if (auto s = state ? slot(*state) : std::nullopt) {
    for (const std::string& a : up) ++counts_[a].counts[*s];
  }
}

std::vector<std::string> PathStates::settle(const std::string& path, std::optional<PathState> state,
                                            const IndexDelta& delta) {
  std::set<std::string> affected;
  auto add = [&affected](const std::string& p) {
    affected.insert(p);
    for (std::string& a : overlay::ancestors(p)) affected.insert(std::move(a));
  };
  add(path);
  for (const std::string& p : delta.removed) add(p);
  for (const IndexEntry& e : delta.put) add(e.path);

  std::vector<std::pair<std::string, std::optional<PathState>>> before;
  before.reserve(affected.size());
  // The visible states must be recorded before the update, which overwrites them.
  for (const std::string& p : affected) before.emplace_back(p, this->state(p));

  for (const std::string& p : delta.removed) {
    ids_.erase(p);
    // Without this an own state would keep the removed path known.
    set_own(p, std::nullopt);
  }
  for (const IndexEntry& e : delta.put) ids_.insert_or_assign(e.path, std::make_pair(e.id, e.kind));
  set_own(path, state);
  // Runs after the settled state is stored, so a conflict entry for the same path has the last
  // word.
  for (const IndexEntry& e : delta.put) {
    if (e.conflict_of) set_own(e.path, PathState::Conflict);
  }

  std::vector<std::string> out;
  for (const auto& [p, old] : before) {
    if (this->state(p) != old) out.push_back(p);
  }
  return out;
}

std::optional<std::vector<std::string>> PathStates::changed(const PathStates& old_table,
                                                            const PathStates& new_table) {
  // A change of exclusions can alter badges throughout a folder without touching any own state, so
  // no list is attempted.
  if (old_table.excluded_ != new_table.excluded_) return std::nullopt;
  std::set<std::string> candidates;
  auto with_ancestors = [&candidates](const std::string& p) {
    candidates.insert(p);
    for (std::string& a : overlay::ancestors(p)) candidates.insert(std::move(a));
  };
  for (const auto& [p, s] : old_table.own_) {
    auto it = new_table.own_.find(p);
    // An own state feeds the counters above it, so the ancestors have to be checked too.
    if (it == new_table.own_.end() || it->second != s) with_ancestors(p);
  }
  for (const auto& [p, s] : new_table.own_) {
    if (old_table.own_.count(p) == 0) with_ancestors(p);
  }
  for (const auto& [p, id] : new_table.ids_) {
    // A newly indexed path alone adds to no counter, so its ancestors need no check. A path that
    // merely left the index is not reported.
    if (old_table.ids_.count(p) == 0) candidates.insert(p);
  }
  std::vector<std::string> out;
  for (const std::string& p : candidates) {
    // A candidate may look the same after all, for instance a folder where a more severe sibling
    // hides the change.
    if (old_table.state(p) != new_table.state(p)) out.push_back(p);
  }
  return out;
}

}  // namespace drive
