#include "drive/engine/planning.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "drive/engine/own_commits.h"
#include "drive/planner/drive_plan.h"
#include "drive/planner/selection.h"
#include "drive/selective/exclusions.h"
#include "drive/selective/mirror_selection.h"

namespace drive::engine {

std::pair<std::vector<NodeId>, std::vector<NodeId>> pin_lists(const Pins& pins) {
  std::pair<std::vector<NodeId>, std::vector<NodeId>> lists;
  for (const auto& [id, pin] : pins) {
    if (pin.kind == PinKind::Pinned) lists.first.push_back(id);
    if (pin.kind == PinKind::Cached) lists.second.push_back(id);
  }
  return lists;
}

namespace {

std::vector<NodeId> stale_pins(const Pins& pins, const NodeId& root, bool streaming, const NodeMap& remote,
                               const NodeMap& local, std::int64_t now) {
  std::vector<NodeId> stale;
  for (const auto& [id, pin] : pins) {
    const bool fits = streaming ? pin.kind != PinKind::Excluded : pin.kind == PinKind::Excluded;
    if (!fits || id == root) continue;
    if (remote.count(id) != 0 || local.count(id) != 0) continue;
    if (pin.created_at < now - kStalePinAge) stale.push_back(id);
  }
  return stale;
}

// A failed attempt waits for its retry only while the plan wants it. When
// the plan holds other operations for its node, it was planned from facts
// that have changed since (its change already made by a request whose answer
// was lost, say), and would otherwise keep the node busy, and those
// operations waiting, for good. Without any operation for the node it stays.
void drop_obsolete(Staged& staged, const std::vector<Op>& plan) {
  std::unordered_multimap<NodeId, const Op*> planned;
  for (const Op& op : plan) planned.emplace(op.node_id(), &op);
  std::vector<OpId> obsolete;
  for (const auto& [id, queued] : staged.ops()) {
    if (queued.state != OpState::Unresolved) continue;
    const Op& payload = queued.payload;
    auto [first, last] = planned.equal_range(queued.node_id());
    if (first != last && std::none_of(first, last, [&](const auto& p) { return *p.second == payload; }))
      obsolete.push_back(id);
  }
  for (const OpId& id : obsolete) staged.remove(id);
}

}  // namespace

Result<Reconciled> reconcile_staged(Staged& staged, const NodeId& root, bool streaming,
                                    const planner::PlanContext& context, std::int64_t now) {
  // The View keeps what the transaction read; a copy would double a large
  // drive's memory for the length of the plan. The staging below needs only
  // the write log.
  DRIVE_ASSIGN(auto read, staged.take_trees_and_index());
  auto& [trees, index] = read;

  for (const NodeId& id : stale_pins(staged.pins, root, streaming, trees[Tree::Remote], trees[Tree::Local], now))
    staged.drop_pin(id);

  Reconciled out{0, View(root)};
  View& view = out.view;
  view.cursor = staged.cursor;
  view.take_trees(std::move(trees));
  view.index = std::move(index);
  view.pins = staged.pins;
  // Before planning, so that the device's own commits are no remote change.
  DRIVE_TRY(finish_lost_commits(staged, view));
  const NodeMap& remote = view.remote.nodes();
  const NodeMap& local = view.local.nodes();
  const NodeMap& synced = view.synced.nodes();

  std::optional<std::set<NodeId>> selection;
  bool mirror = false;
  if (streaming) {
    auto [pinned, cached] = pin_lists(staged.pins);
    selection = planner::selection(root, remote, local, pinned, cached);
  } else if (auto excluded = selective::excluded_roots(staged.pins); !excluded.empty()) {
    selection = selective::mirror_selection(root, remote, local, synced, excluded);
    mirror = true;
  }

  std::vector<planner::LeftOffDisk> left_off;
  std::vector<Op> plan = planner::plan_tree(context, remote, local, synced, root, selection ? &*selection : nullptr,
                                            mirror, &left_off);
  drop_obsolete(staged, plan);
  std::set<std::string> keys;
  for (const Op& op : plan) {
    staged.enqueue(op, now);
    keys.insert(op.dedupe_key());
  }
  staged.retain_pending(keys);

  out.keys = keys.size();
  view.left_off_disk = std::move(left_off);
  return out;
}

}  // namespace drive::engine
