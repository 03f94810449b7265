// Reconciliation: one transaction with the trees that plans the drive and
// turns the plan into queued operations (drive/engine/planning.h), then
// replaces the View by what the transaction read. A reconciliation that finds
// nothing to change writes nothing; queued operations that the plan still
// holds unchanged keep their ids and times. Contract:
// drive/engine/engine_core.h.
#pragma once

#include "drive/engine/engine_core.h"
#include "drive/engine/planning.h"

namespace drive {

template <SyncStore S, RemoteApi R>
Result<std::size_t> SyncEngine<S, R>::reconcile(std::int64_t now) {
  const planner::PlanContext context = context_;
  DRIVE_ASSIGN(engine::Reconciled done, transact(true, [&](Staged& s) {
    return engine::reconcile_staged(s, view_.root, streaming_, context, now);
  }));
  view_ = std::move(done.view);
  return done.keys;
}

}  // namespace drive
