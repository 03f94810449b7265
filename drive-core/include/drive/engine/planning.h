// The staging of one reconciliation: on a Staged view loaded with the trees,
// drop stale pins, finish the queued uploads whose commits the remote tree
// already holds (drive/engine/own_commits.h), work out which nodes belong
// on disk, plan the drive and
// queue the plan under its dedupe keys, removing pending operations that the
// plan no longer holds. Used by SyncEngine::reconcile; pure apart from the
// Staged it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/engine/view.h"
#include "drive/planner/context.h"
#include "drive/core/node_map.h"
#include "drive/store/records.h"
#include "drive/store/staged.h"

namespace drive::engine {

// Pins older than this whose nodes exist on neither side are dropped.
inline constexpr std::int64_t kStalePinAge = 600'000;

// Node ids of the pins of kind pinned, and of kind cached, each ascending.
std::pair<std::vector<NodeId>, std::vector<NodeId>> pin_lists(const Pins& pins);

struct Reconciled {
  // Distinct dedupe keys of the plan.
  std::size_t keys = 0;
  // What the transaction read, without the dropped pins.
  View view;
};

// Fails only when `staged` was loaded without the trees and the index. The
// trees and the index move from `staged` into the View.
Result<Reconciled> reconcile_staged(Staged& staged, const NodeId& root, bool streaming,
                                    const planner::PlanContext& context, std::int64_t now);

}  // namespace drive::engine
