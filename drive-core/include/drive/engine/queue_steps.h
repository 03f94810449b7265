// The steps that run the queue of planned operations: recover, claim_due,
// complete, fail, reject, release, retry_now, next_attempt_at and pending.
// Each is one transaction (or one read) without the trees; the state machine
// itself is the store's Staged queue. Contract: drive/engine/engine_core.h.
#pragma once

#include "drive/engine/completion.h"
#include "drive/engine/engine_core.h"

namespace drive {

template <SyncStore S, RemoteApi R>
Result<std::uint64_t> SyncEngine<S, R>::recover() {
  return transact(false, [](Staged& s) -> std::uint64_t { return s.release_claims(); });
}

template <SyncStore S, RemoteApi R>
Result<std::vector<PendingOp>> SyncEngine<S, R>::claim_due(std::int64_t now, std::uint32_t limit) {
  return transact(false, [&](Staged& s) { return s.claim_due(now, limit); });
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::complete(const OpId& op, Outcome outcome) {
  // Nothing is staged for an operation that is no longer queued, so a
  // refusal leaves a group as it was.
  auto stage = [&](Staged& s) -> Status { return engine::stage_completion(s, view_, op, outcome); };
  if (grouping_) {
    DRIVE_ASSIGN(Staged* group, group_staged());
    DRIVE_TRY(stage(*group));
    view_.apply(outcome);
    if (++group_size_ >= kGroupLimit || std::chrono::steady_clock::now() - group_since_ >= group_age_) {
      const Status flushed = flush();
      grouping_ = true;
      return flushed;
    }
    return {};
  }
  DRIVE_TRY(transact(false, stage));
  view_.apply(outcome);
  return {};
}

template <SyncStore S, RemoteApi R>
Result<std::int64_t> SyncEngine<S, R>::fail(const OpId& op, const std::string& reason, std::int64_t now) {
  return transact(false, [&](Staged& s) { return s.fail(op, reason, now); });
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::reject(const OpId& op, Outcome outcome, const std::string& reason, std::int64_t now) {
  // Facts that change nothing would plan the same operation again at once,
  // without end; counted as a failed attempt they wait out the back-off.
  if (!view_.changed_by(outcome)) {
    DRIVE_TRY(transact(false, [&](Staged& s) { return s.fail(op, reason, now); }));
    return {};
  }
  Status done = transact(false, [&](Staged& s) -> Status {
    DRIVE_TRY(s.reject(op));
    outcome.apply(s);
    return {};
  });
  if (!done) return done;
  view_.apply(outcome);
  return {};
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::release(const OpId& op, std::int64_t at, const std::string& reason) {
  return transact(false, [&](Staged& s) { return s.release(op, at, reason); });
}

template <SyncStore S, RemoteApi R>
Result<std::uint64_t> SyncEngine<S, R>::retry_now(std::int64_t now) {
  return transact(false, [&](Staged& s) -> std::uint64_t { return s.retry_now(now); });
}

template <SyncStore S, RemoteApi R>
Result<std::optional<std::int64_t>> SyncEngine<S, R>::next_attempt_at() {
  return inspect(false, [](const Staged& s) { return s.next_attempt_at(); });
}

template <SyncStore S, RemoteApi R>
Result<std::vector<PendingOp>> SyncEngine<S, R>::pending() {
  return inspect(false, [](const Staged& s) { return s.pending(); });
}

template <SyncStore S, RemoteApi R>
template <class F>
store_detail::ResultOf<F, const std::map<OpId, PendingOp>&> SyncEngine<S, R>::read_queue(F&& reader) {
  return inspect(false, [&](const Staged& s) { return std::forward<F>(reader)(s.ops()); });
}

}  // namespace drive
