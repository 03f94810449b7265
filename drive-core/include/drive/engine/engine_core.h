// SyncEngine: the engine of one drive. It owns the drive's store connection,
// the planning context, the client of the service and the View of the
// drive's last committed state, and offers the runner its steps.
//
// Every step that changes the store is one transaction: load a snapshot,
// stage the changes on a Staged view of it, commit the write set under the
// store's generation check (only when it holds a write), and only then bring
// the View up to date. A failing staging writes nothing. A failing commit
// (Error::StoreChanged included) writes nothing and is returned unchanged;
// the View is then reloaded from the store, so it never holds what was not
// committed and never misses what another connection committed.
//
// The parsed queue is kept between steps while the store's generation is the
// one this engine last saw (only engine commits write the queue, and each of
// them moves the generation), so queue steps cost lookups, not a re-read of
// the whole queue.
//
// Group commits: while a group is open (`group`), `complete` stages into one
// Staged that is committed by `flush`, by the next other step (which flushes
// first, so steps stay in order), or once kGroupLimit completions or
// kGroupAge have gathered; the View takes each completion at once. A crash
// before the flush loses the group's completions only: their operations
// stay in flight in the store and are claimed again after `recover`, as for
// a crash between a finished request and its commit.
//
// The hook set by `before_commit` runs before every commit that writes, the
// group's among them; when it fails nothing is committed and the step
// fails as a failed commit does. It lets what the commit records reach the
// disk first (folder flushes).
//
// Generic over its store (SyncStore) and its remote (RemoteApi); never shared
// between threads, one call at a time, no locks. The steps are defined in
// queue_steps.h, pull.h, reconcile.h, shared_pull.h and local_commit.h;
// include drive/engine/sync_engine.h for all of them.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/engine/outcome.h"
#include "drive/engine/pull_report.h"
#include "drive/engine/view.h"
#include "drive/planner/context.h"
#include "drive/remote/remote_calls.h"
#include "drive/store/staged.h"
#include "drive/store/store.h"  // store_detail::AsResult
#include "drive/store/sync_store.h"

namespace drive {

inline constexpr std::size_t kGroupLimit = 128;
inline constexpr std::chrono::milliseconds kGroupAge{1000};

template <SyncStore S, RemoteApi R>
class SyncEngine {
 public:
  SyncEngine(S store, R remote, const NamespaceId& ns, planner::PlanContext context, bool streaming)
      : store_(std::move(store)),
        remote_(std::move(remote)),
        ns_(ns),
        context_(std::move(context)),
        view_(root_of(ns)),
        streaming_(streaming) {}

  const View& view() const { return view_; }
  const NamespaceId& namespace_id() const { return ns_; }
  const planner::PlanContext& context() const { return context_; }
  void set_context(planner::PlanContext context) { context_ = std::move(context); }
  S& store() { return store_; }
  const R& remote() const { return remote_; }
  bool streaming() const { return streaming_; }
  // A complete remote tree reached the View during this engine's life.
  bool seeded() const { return seeded_; }

  // --- the view (engine_core.h) ---
  // Replaces cursor, trees, index and pins from one read with trees.
  Status load();
  // Empties the View's trees, index and pins (root and the items left off
  // disk stay), so that their memory is free before a `load` reads them
  // again. Steps must not run until a load has succeeded.
  void drop_view() {
    View fresh(view_.root);
    fresh.left_off_disk = std::move(view_.left_off_disk);
    view_ = std::move(fresh);
  }

  // --- the queue (queue_steps.h) ---
  // Operations left in flight by an earlier process become unresolved.
  Result<std::uint64_t> recover();
  Result<std::vector<PendingOp>> claim_due(std::int64_t now, std::uint32_t limit);
  Status complete(const OpId& op, Outcome outcome);
  Result<std::int64_t> fail(const OpId& op, const std::string& reason, std::int64_t now);
  // The operation leaves the queue and the outcome's corrected facts are
  // recorded; when they change nothing in the View, the rejection is
  // recorded as `fail` with `reason` instead, so that the back-off applies.
  Status reject(const OpId& op, Outcome outcome, const std::string& reason, std::int64_t now);
  Status release(const OpId& op, std::int64_t at, const std::string& reason);
  Result<std::uint64_t> retry_now(std::int64_t now);
  Result<std::optional<std::int64_t>> next_attempt_at();
  Result<std::vector<PendingOp>> pending();
  // Hands `reader` the queue as it stands (id -> entry, in id order) and
  // returns what it returns: a read without the copy and sort of pending().
  template <class F>
  store_detail::ResultOf<F, const std::map<OpId, PendingOp>&> read_queue(F&& reader);
  // Opens a group of completions (see above) that commits itself once its
  // first completion is `age` old; flush commits and closes it.
  void group(std::chrono::milliseconds age = kGroupAge) {
    grouping_ = true;
    group_age_ = age;
  }
  Status flush();
  void before_commit(std::function<Status()> hook) { before_commit_ = std::move(hook); }

  // --- the remote tree (pull.h, shared_pull.h) ---
  Result<PullReport> pull();
  Status bootstrap();
  Result<std::uint64_t> pull_shared();
  Status refresh_pins();

  // --- planning (reconcile.h) ---
  // Plans the drive and queues the plan; the number of distinct dedupe keys.
  Result<std::size_t> reconcile(std::int64_t now);

  // --- the local side (local_commit.h) ---
  Result<std::uint64_t> replace_local(std::vector<NodeState> nodes, const Index& index);
  Status commit_local(const Outcome& outcome, const std::function<void(Staged&)>& stage);

 private:
  template <class F>
  using StepResult = store_detail::ResultOf<F, Staged&>;

  // One transaction: open, stage, close. The View is the caller's business.
  template <class F>
  StepResult<F> transact(bool full, F&& stage);
  // One read of a fresh Staged; writes nothing.
  template <class F>
  store_detail::ResultOf<F, const Staged&> inspect(bool full, F&& reader);

  // A Staged over a fresh snapshot, with the kept queue when it is current.
  Result<Staged> open(bool full);
  // Commits what `staged` holds, if anything, and keeps its queue.
  Status close(Staged staged);
  // Keeps the queue of a Staged that wrote nothing.
  void keep_queue(Staged& staged);
  // After a failed commit: forget the kept queue and reload the View.
  void recover_view();
  // The open group's Staged, opened on first use.
  Result<Staged*> group_staged();

  // Stores that can leave the queue out of a snapshot let the engine keep it.
  static constexpr bool kReadsWithoutQueue = requires(S& s) {
    { s.snapshot(true, false) } -> std::same_as<Result<Snapshot>>;
  };
  struct KeptQueue {
    std::int64_t generation = 0;
    OpQueue queue;
  };

  S store_;
  R remote_;
  NamespaceId ns_;
  planner::PlanContext context_;
  View view_;
  bool streaming_ = false;
  bool seeded_ = false;
  // The queue as of the last commit or read; nullopt: read it again.
  std::optional<KeptQueue> queue_;
  bool grouping_ = false;
  std::optional<Staged> group_;
  std::size_t group_size_ = 0;
  std::chrono::milliseconds group_age_ = kGroupAge;
  std::chrono::steady_clock::time_point group_since_{};
  std::function<Status()> before_commit_;
};

// ---------------------------------------------------------------------------

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::load() {
  DRIVE_TRY(flush());
  DRIVE_ASSIGN(Snapshot snap, store_.snapshot(true));
  view_.load(std::move(snap));
  return {};
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::flush() {
  grouping_ = false;
  if (!group_) return {};
  Staged staged = std::move(*group_);
  group_.reset();
  group_size_ = 0;
  return close(std::move(staged));
}

template <SyncStore S, RemoteApi R>
Result<Staged*> SyncEngine<S, R>::group_staged() {
  if (!group_) {
    DRIVE_ASSIGN(Staged staged, open(false));
    group_.emplace(std::move(staged));
    group_since_ = std::chrono::steady_clock::now();
  }
  return &*group_;
}

template <SyncStore S, RemoteApi R>
Result<Staged> SyncEngine<S, R>::open(bool full) {
  // Whatever a group gathered is committed before the next step reads.
  if (group_) {
    const bool keep = grouping_;
    DRIVE_TRY(flush());
    grouping_ = keep;
  }
  if constexpr (kReadsWithoutQueue) {
    if (queue_) {
      KeptQueue kept = std::move(*queue_);
      queue_.reset();
      DRIVE_ASSIGN(Snapshot snap, store_.snapshot(full, false));
      if (snap.generation == kept.generation) return Staged(std::move(snap), std::move(kept.queue));
      // Another engine committed since: its queue must be read.
    }
  }
  DRIVE_ASSIGN(Snapshot snap, store_.snapshot(full));
  return Staged(std::move(snap));
}

template <SyncStore S, RemoteApi R>
void SyncEngine<S, R>::keep_queue(Staged& staged) {
  if constexpr (kReadsWithoutQueue) queue_ = KeptQueue{staged.generation, staged.take_queue()};
}

template <SyncStore S, RemoteApi R>
void SyncEngine<S, R>::recover_view() {
  queue_.reset();
  // A failed reload leaves the View as it was; the next load repairs it.
  (void)load();
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::close(Staged staged) {
  const std::int64_t generation = staged.generation;
  std::optional<OpQueue> queue;
  if constexpr (kReadsWithoutQueue) queue = staged.take_queue();
  WriteSet writes = std::move(staged).into_writes();
  const bool wrote = !writes.empty();
  if (wrote) {
    Status st = before_commit_ ? before_commit_() : Status{};
    if (st) st = store_.commit(std::move(writes));
    if (!st) {
      recover_view();
      return st;
    }
  }
  // A commit moves the generation by exactly one, and the queue it wrote is
  // the staged one.
  if (queue) queue_ = KeptQueue{wrote ? generation + 1 : generation, std::move(*queue)};
  return {};
}

template <SyncStore S, RemoteApi R>
template <class F>
auto SyncEngine<S, R>::transact(bool full, F&& stage) -> StepResult<F> {
  using Out = StepResult<F>;
  auto staged = open(full);
  if (!staged) return Out(staged.take_error());
  Out result = store_detail::AsResult<std::invoke_result_t<F, Staged&>>::call(std::forward<F>(stage), *staged);
  if (!result) return result;
  if (auto st = close(std::move(staged).value()); !st) return Out(st.take_error());
  return result;
}

template <SyncStore S, RemoteApi R>
template <class F>
auto SyncEngine<S, R>::inspect(bool full, F&& reader) -> store_detail::ResultOf<F, const Staged&> {
  using Out = store_detail::ResultOf<F, const Staged&>;
  auto staged = open(full);
  if (!staged) return Out(staged.take_error());
  Out result = store_detail::AsResult<std::invoke_result_t<F, const Staged&>>::call(
      std::forward<F>(reader), std::as_const(*staged));
  keep_queue(*staged);
  return result;
}

}  // namespace drive
