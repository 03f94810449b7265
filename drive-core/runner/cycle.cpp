// One pass of a drive's sync: intents, pull, scan, claim passes (each batch
// carried out in batch.cpp), budget, open conflicts and the closing status.
#include "drive/runner/runner.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drive/executor/order.h"
#include "drive/executor/steps.h"
#include "drive/overlay/overlays.h"
#include "give_back.h"
#include "intents.h"
#include "drive/runner/context.h"
#include "drive/runner/loop_tables.h"
#include "drive/runner/status_rules.h"
#include "drive/selective/exclusions.h"

namespace drive {

namespace {
constexpr Duration kSharedPullPeriod = std::chrono::seconds(300);
constexpr Duration kConflictsPeriod = std::chrono::seconds(300);
constexpr Duration kBatchReportPeriod = std::chrono::seconds(1);
}  // namespace

Result<std::optional<std::int64_t>> Runner::cycle() {
  DRIVE_TRY(ensure_loaded());
  planner::PlanContext ctx = runner::context_at(config_.label, now());
  ctx.disk_folds_case = disk_folds_case();
  // A plan names its conflicted copies after the day and the device.
  if (ctx != eng().context()) st_.plan_holds = false;
  eng().set_context(std::move(ctx));
  if (config_.mode != RunnerMode::Mirror) DRIVE_TRY(apply_intents());
  DRIVE_ASSIGN(const PullReport pulled, pull());
  DRIVE_TRY(lift_lapsed_holds(pulled.removals));
  if (scan_due() || folder_moved()) DRIVE_TRY(scan());
  DRIVE_TRY(recheck_pins());
  DRIVE_TRY(claim_passes());
  sync_budget();
  refresh_conflicts(pulled.changes != 0);
  note_left_off_disk();
  DRIVE_TRY(finish_cycle());
  if (status_.pending == 0 && st_.ops_run >= runner::kReadAfresh) read_afresh();
  return eng().next_attempt_at();
}

Status Runner::apply_intents() {
  runner::Intents intents(eng(), disk_, config_, *clock_,
                          [this](const std::string& path, std::string code) { file_error(path, std::move(code)); });
  DRIVE_ASSIGN(const bool any, intents.apply());
  if (any) {
    st_.rescan = true;
    st_.plan_holds = false;
  }
  return {};
}

Result<PullReport> Runner::pull() {
  // This pull takes in every change announced so far.
  st_.pull_again = false;
  const std::uint64_t ticket = cursor_->pull_started();
  Result<PullReport> pulled = fetch_changes();
  if (!pulled) {
    Error error = pulled.take_error();
    // Without the service the folder is still scanned and its changes queued.
    if (config_.mode != RunnerMode::Mirror && runner::transient(error)) {
      if (st_.rescan) DRIVE_TRY(scan());
      DRIVE_TRY(eng().reconcile(now()));
    }
    return error;
  }

  // After a good pull the cursor is known even when the feed is still empty
  // (0): the poll thread must wait from there, or a new drive never hears of
  // its first remote change.
  cursor_->store(eng().view().cursor);
  cursor_->pull_ended(ticket);
  // Changes from elsewhere need a new plan; the feed's copy of what this
  // device committed itself is already in the tree.
  if (pulled->altered != 0 || pulled->bootstrapped) st_.plan_holds = false;
  if (st_.was_offline) {
    st_.was_offline = false;
    DRIVE_TRY(eng().retry_now(now()));
  }
  return pulled;
}

Result<PullReport> Runner::fetch_changes() {
  if (config_.mode != RunnerMode::Shared) return eng().pull();
  const bool due =
      st_.refresh_shared || !st_.last_shared_pull || clock_->now() - *st_.last_shared_pull >= kSharedPullPeriod;
  if (!due) return PullReport{};
  st_.plan_holds = false;
  DRIVE_TRY(eng().pull_shared());
  st_.last_shared_pull = clock_->now();
  st_.refresh_shared = false;
  return PullReport{};
}

Status Runner::lift_lapsed_holds(std::uint64_t removals) {
  if (st_.read_only_until && *st_.read_only_until <= now()) st_.read_only_until.reset();
  // A lapsed hold ends; so does one for quota once the service removed something.
  if (removals != 0) return lift_quota_hold();
  if (st_.held_until <= now()) {
    st_.held_reason.reset();
    st_.held_until = 0;
  }
  return {};
}

bool Runner::scan_due() const {
  return !st_.last_scan || clock_->now() >= runner::next_periodic_scan(*st_.last_scan) || st_.rescan;
}

bool Runner::folder_moved() const {
  if (!bound_) return false;
  auto here = disk_.folder_identity();
  return !here || *here != *bound_;
}

Status Runner::recheck_pins() {
  if (!st_.plan_holds) return {};
  const Pins held = eng().view().pins;
  DRIVE_TRY(eng().refresh_pins());
  if (eng().view().pins != held) st_.plan_holds = false;
  return {};
}

// A plan stays good while only its own completions changed the drive, so
// later batches, the next cycle's too, are claimed from it (plan_holds); a
// reconcile (which reads and plans the whole drive) comes first, after a
// scan or a change from elsewhere, and when nothing planned is due after a
// batch ran, since completions can make room for what the plan left
// waiting. A plan that nothing ran from and nothing changed since is what a
// new one would be: a cycle woken by the feed's copies of the device's own
// commits plans nothing anew.
Status Runner::claim_passes() {
  std::optional<Instant> reported;  // the last count and status of a batch
  for (int pass = 0; pass < claim_passes_; ++pass) {
    if (stopping() || st_.paused) break;
    if (st_.rescan) DRIVE_TRY(scan());
    if (!st_.plan_holds) {
      DRIVE_TRY(eng().reconcile(now()));
      ++st_.plans;
      DRIVE_TRY(check_deletions());
      st_.plan_holds = st_.plan_fresh = true;
    }
    DRIVE_ASSIGN(std::vector<PendingOp> batch, eng().claim_due(now(), claim_batch_));
    if (batch.empty()) {
      if (!st_.plan_fresh) {
        st_.plan_holds = false;
        continue;
      }
      // Nothing due: room made for a waiting download is the only work left.
      DRIVE_ASSIGN(bool more, evict_cache());
      if (!more) break;
      st_.plan_holds = false;
      continue;
    }
    // Counting and publishing walk the whole queue and view: once for a
    // new plan, then at most once a second, not for every batch.
    const bool report = st_.plan_fresh || !reported || clock_->now() - *reported >= kBatchReportPeriod;
    st_.plan_fresh = false;
    executor::order(eng().view(), std::span<PendingOp>(batch));
    if (report) {
      reported = clock_->now();
      DRIVE_TRY(count());
      if (status_.pending != 0 && !st_.deletion_hold.holds()) {
        publish(SyncState::Syncing, runner::batch_reason(st_.held_reason, st_.read_only_until.has_value()),
                std::nullopt);
      }
    }
    st_.ops_run += batch.size();
    // The batch's completions are committed together.
    eng().group();
    Status ran = run_batch(batch);
    DRIVE_TRY(eng().flush());
    DRIVE_TRY(std::move(ran));
    sync_budget();
  }
  return eng().flush();
}

Status Runner::finish_cycle() {
  DRIVE_TRY(forget_gone_deferrals());
  DRIVE_TRY(count());
  const View& view = eng().view();
  const auto summary = runner::exclusion_summary(view.root, selective::excluded_roots(view.pins), status_.pending,
                                                 view.local.nodes());
  status_.excluded = summary.excluded;
  status_.removing = summary.removing;
  status_.cleared = summary.cleared;
  runner::QueueCounts counts{status_.uploads, status_.downloads, status_.pending, status_.blocked};
  const auto choice = runner::cycle_end_state(st_.held_reason, counts, st_.file_errors.size(),
                                              view.left_off_disk.size() + st_.refused_names);
  if (choice.full_sync) {
    const std::int64_t t = now();
    DRIVE_TRY(eng().store().full_sync(t));
    status_.last_synced_at = t;
  }
  if (st_.deletion_hold.holds()) publish(SyncState::Error, std::nullopt, st_.deletion_hold.text);
  else publish(choice.state, choice.reason, std::nullopt);
  return {};
}

void Runner::refresh_conflicts(bool pulled_changes) {
  if (!config_.overlays || config_.mode != RunnerMode::Mirror) return;
  const bool due = !st_.last_conflicts || clock_->now() - *st_.last_conflicts >= kConflictsPeriod || pulled_changes ||
                   st_.refresh_conflicts;
  if (!due) return;
  auto open = remote_.open_conflicts(config_.identity.namespace_id);
  if (!open) return;
  st_.conflicted.clear();
  for (const auto& c : *open) {
    st_.conflicted.insert(c.node_id);
    st_.conflicted.insert(c.copy_id);
  }
  st_.last_conflicts = clock_->now();
  st_.refresh_conflicts = false;
}

bool Runner::disk_folds_case() {
  // Until the probe succeeds (the folder may not be writable yet), names
  // that differ in letter case are taken as apart, as most Linux file
  // systems hold them.
  if (!st_.disk_folds_case) {
    if (auto folds = disk_.folds_case(); folds.ok()) st_.disk_folds_case = *folds;
  }
  return st_.disk_folds_case.value_or(false);
}

Status Runner::scan() {
  // What the scan finds is planned afresh.
  st_.plan_holds = false;
  // Read around the walk: a folder unmounted or mounted meanwhile differs.
  Result<FolderIdentity> before = disk_.folder_identity();
  const Index previous = eng().view().index;
  DRIVE_ASSIGN(LocalScan scanned, disk_.scan_at(eng().view().root, previous, now() * 1'000'000));
  DRIVE_TRY(before);
  DRIVE_ASSIGN(const FolderIdentity after, disk_.folder_identity());
  DRIVE_TRY(accept_folder(*before, after, scanned.nodes.empty()));
  DRIVE_TRY(eng().replace_local(std::move(scanned.nodes), scanned.index));
  note_scan(scanned);
  st_.rescan = scanned.unsettled > 0;
  st_.last_scan = clock_->now();
  return {};
}

Status Runner::accept_folder(const FolderIdentity& before, const FolderIdentity& after, bool found_nothing) {
  DRIVE_ASSIGN(const std::optional<FolderIdentity> bound, eng().store().folder_identity());
  const View& view = eng().view();
  const bool had_synced = found_nothing && std::any_of(view.index.begin(), view.index.end(), [&view](const auto& e) {
                            return view.synced.contains(e.second.id);
                          });
  if (!st_.folder_hold.confirmed && runner::folder_suspect(bound, before, after, found_nothing, had_synced)) {
    st_.folder_hold.text = runner::folder_hold_text(status_.folder);
    // Every cycle looks again until the folder is back or the user confirms.
    st_.rescan = true;
    return Error::invalid_value(*st_.folder_hold.text);
  }
  // What a confirmed folder holds is what the user meant, its deletions too.
  if (st_.folder_hold.confirmed) st_.deletion_hold.confirmed = true;
  st_.folder_hold = {};
  if (bound != after) DRIVE_TRY(eng().store().set_folder_identity(after));
  bound_ = after;
  return {};
}

Status Runner::check_deletions() {
  const View& view = eng().view();
  // One trash takes a folder's whole synced subtree with it.
  DRIVE_ASSIGN(const std::set<NodeId> trashed, eng().read_queue([&view](const std::map<OpId, PendingOp>& ops) {
    std::set<NodeId> out;
    for (const auto& [id, op] : ops) {
      if (op.payload.kind() != OpKind::DeleteRemote) continue;
      for (const NodeId& n : view.synced_subtree(op.payload.node_id())) out.insert(n);
    }
    return out;
  }));
  const std::uint64_t synced = view.synced.size() - (view.synced.contains(view.root) ? 1 : 0);
  if (!runner::mass_deletion(trashed.size(), synced)) {
    st_.deletion_hold = {};
    return {};
  }
  if (!st_.deletion_hold.confirmed) st_.deletion_hold.text = runner::mass_deletion_text(trashed.size(), synced);
  return {};
}

}  // namespace drive
