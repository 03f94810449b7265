// The rules by which a runner fills its drive's status: the queue counters,
// the state chosen at the end of a cycle and while a batch runs, the
// exclusion members, and when the drive counts as stalled for the per-path
// states. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "drive/core/ids.h"
#include "drive/op/op.h"
#include "drive/runner/status.h"
#include "drive/runner/sync_reason.h"
#include "drive/core/node_map.h"
#include "drive/store/records.h"

namespace drive::runner {

struct QueueCounts {
  std::uint32_t uploads = 0;    // upload, create_remote / restore_remote of a file
  std::uint32_t downloads = 0;  // download, create_local of a file
  std::uint32_t pending = 0;    // everything queued
  std::uint32_t blocked = 0;    // service writes while read-only, else 0
  friend bool operator==(const QueueCounts&, const QueueCounts&) = default;
};

// Counters of the queued operations; `read_only`: the drive is read-only now.
QueueCounts count_queue(std::span<const PendingOp> ops, bool read_only);
// Adds one queued operation to `c`.
void count_op(QueueCounts& c, const PendingOp& op, bool read_only);

struct StateChoice {
  SyncState state = SyncState::UpToDate;
  std::optional<SyncReason> reason;
  // Nothing is queued: record a full sync and stamp "lastSyncedAt".
  bool full_sync = false;
  friend bool operator==(const StateChoice&, const StateChoice&) = default;
};

// At the end of a successful cycle, first match wins: uploads held and some
// queued -> paused with the hold's reason; every queued operation blocked ->
// paused, read_only; something queued -> error when at least as many
// per-path failures are held as operations are queued, else syncing;
// nothing queued -> a full sync, and up_to_date unless `left_out` items stay
// out of sync for their names, on disk or on the service (each with its
// per-path notice): then error, so that a drive that lacks an item, or
// holds one the service lacks, never shows up to date.
StateChoice cycle_end_state(const std::optional<SyncReason>& held_reason, const QueueCounts& counts,
                            std::size_t file_errors, std::size_t left_out);

// The reason published with "syncing" while a batch runs: the hold's reason,
// else read_only when the drive is read-only, else none.
std::optional<SyncReason> batch_reason(const std::optional<SyncReason>& held_reason, bool read_only);

struct ExclusionSummary {
  std::uint32_t excluded = 0;  // excluded roots other than the drive root
  bool removing = false;       // the drive root itself is excluded
  bool cleared = false;        // removing, nothing queued, no local node but the root
  friend bool operator==(const ExclusionSummary&, const ExclusionSummary&) = default;
};

ExclusionSummary exclusion_summary(const NodeId& root, const std::set<NodeId>& excluded_roots,
                                   std::uint32_t pending, const NodeMap& local);

// Nothing moves for the drive: paused by the user, offline, or paused for a
// reason that holds every transfer (user, mfa_required, password_expired,
// ip_not_allowed, update_required, member_suspended,
// organization_suspended).
bool stalled(bool paused, SyncState published, const std::optional<SyncReason>& reason);

}  // namespace drive::runner
