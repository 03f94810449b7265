/*
 * Pure rules that turn a runner's queue, holds and exclusions into the values it publishes. The
 * queue is first tallied into counts; the cycle-end rule then picks a state from those counts,
 * with the earliest matching rule winning. The other functions work from their arguments alone,
 * and nothing here keeps state between calls.
 */
#include "drive/runner/status_rules.h"

#include <limits>

namespace drive::runner {
namespace {

// Saturates at the maximum, because a wrap to 0 would make a full queue look empty.
void bump(std::uint32_t& counter) {
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

bool file_node(const NodeState& node) { return node.kind == NodeKind::File; }

}  // namespace

// One op can raise several counters: a file upload while read-only adds to pending, uploads and
// blocked. Creating or restoring a folder on the service moves no content, so it is not an upload.
void count_op(QueueCounts& c, const PendingOp& p, bool read_only) {
  const Op& op = p.payload;
  bump(c.pending);
  if (op.is<Op::Upload>() || (op.is<Op::CreateRemote>() && file_node(op.get_if<Op::CreateRemote>()->node)) ||
      (op.is<Op::RestoreRemote>() && file_node(op.get_if<Op::RestoreRemote>()->node))) {
    bump(c.uploads);
  }
  if (op.is<Op::Download>() || (op.is<Op::CreateLocal>() && file_node(op.get_if<Op::CreateLocal>()->node))) {
    bump(c.downloads);
  }
  if (read_only && writes_to_service(op.kind())) bump(c.blocked);
}

QueueCounts count_queue(std::span<const PendingOp> ops, bool read_only) {
  QueueCounts c;
  for (const PendingOp& p : ops) count_op(c, p, read_only);
  return c;
}

StateChoice cycle_end_state(const std::optional<SyncReason>& held_reason, const QueueCounts& counts,
                            std::size_t file_errors, std::size_t left_out) {
  // A hold matters only while uploads wait; with downloads alone the later rules decide.
  if (held_reason && counts.uploads != 0) return {SyncState::Paused, held_reason, false};
  // Needs every queued op blocked: 2 of 2 pauses, 2 of 3 goes on as Syncing.
  if (counts.blocked != 0 && counts.blocked == counts.pending) return {SyncState::Paused, SyncReason::ReadOnly, false};
  if (counts.pending != 0) {
    // With 3 queued, 3 or more file errors give Error and 2 give Syncing.
    return {file_errors >= counts.pending ? SyncState::Error : SyncState::Syncing, std::nullopt, false};
  }
  return {left_out != 0 ? SyncState::Error : SyncState::UpToDate, std::nullopt, true};
}

std::optional<SyncReason> batch_reason(const std::optional<SyncReason>& held_reason, bool read_only) {
  if (held_reason) return held_reason;
  if (read_only) return SyncReason::ReadOnly;
  return std::nullopt;
}

ExclusionSummary exclusion_summary(const NodeId& root, const std::set<NodeId>& excluded_roots,
                                   std::uint32_t pending, const NodeMap& local) {
  ExclusionSummary s;
  s.removing = excluded_roots.count(root) != 0;
  // The root is reported through removing, so it is not counted again here. The subtraction cannot
  // go below zero, since removing means the set holds at least the root.
  std::size_t others = excluded_roots.size() - (s.removing ? 1 : 0);
  s.excluded = others > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                 : static_cast<std::uint32_t>(others);
  bool only_root = local.empty() || (local.size() == 1 && local.begin()->first == root);
  s.cleared = s.removing && pending == 0 && only_root;
  return s;
}

// A published pause counts only for the listed reasons; quota and read-only pauses fall to the
// default and do not stall.
bool stalled(bool paused, SyncState published, const std::optional<SyncReason>& reason) {
  if (paused || published == SyncState::Offline) return true;
  if (published != SyncState::Paused || !reason) return false;
  switch (*reason) {
    case SyncReason::User:
    case SyncReason::MfaRequired:
    case SyncReason::PasswordExpired:
    case SyncReason::IpNotAllowed:
    case SyncReason::UpdateRequired:
    case SyncReason::MemberSuspended:
    case SyncReason::OrganizationSuspended:
      return true;
    default:
      return false;
  }
}

}  // namespace drive::runner
