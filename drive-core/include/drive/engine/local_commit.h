// The local side: replace_local makes the stored local tree and index equal
// to a scan (no transaction at all when nothing differs from the View);
// commit_local records a change the runner already made or decided (an
// outcome plus its bookkeeping staged by `stage`) and then reloads the pins,
// so that pins set or dropped by `stage` are visible to the next plan.
// Contract: drive/engine/engine_core.h.
#pragma once

#include "drive/engine/engine_core.h"
#include "drive/engine/local_diff.h"

namespace drive {

template <SyncStore S, RemoteApi R>
Result<std::uint64_t> SyncEngine<S, R>::replace_local(std::vector<NodeState> nodes, const Index& index) {
  const engine::LocalDiff diff = engine::local_diff(view_, nodes, index);
  if (diff.size() == 0) return std::uint64_t{0};
  DRIVE_TRY(transact(false, [&](Staged& s) { diff.stage(s); }));
  NodeMap local;
  for (auto& node : nodes) {
    const NodeId id = node.id;
    local.insert_or_assign(id, std::move(node));
  }
  view_.local.assign(std::move(local));
  view_.index = index;
  return diff.size();
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::commit_local(const Outcome& outcome, const std::function<void(Staged&)>& stage) {
  DRIVE_TRY(transact(false, [&](Staged& s) {
    outcome.apply(s);
    if (stage) stage(s);
  }));
  view_.apply(outcome);
  return refresh_pins();
}

}  // namespace drive
