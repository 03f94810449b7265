/*
 * Reorders a batch in place: the outer function cuts it into runs of operations that have a
 * folder, and spread_run regroups each run by index and deals it out in rounds.
 */
#include "folder_spread.h"

#include <map>
#include <utility>
#include <vector>

namespace drive::runner {

namespace {

// One run whose operations all have a folder.
void spread_run(std::span<PendingOp> run, const std::vector<NodeId>& folders) {
  std::map<NodeId, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;  // in first appearance
  for (std::size_t i = 0; i < run.size(); ++i) {
    auto [it, fresh] = group_of.emplace(folders[i], groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  if (groups.size() < 2) return;
  std::vector<PendingOp> spread;
  spread.reserve(run.size());
  // With groups a = {0, 1, 2} and b = {3, 4}, the rounds take 0 3, then 1 4, then 2.
  for (std::size_t round = 0; spread.size() < run.size(); ++round) {
    for (const auto& g : groups) {
      if (round < g.size()) spread.push_back(std::move(run[g[round]]));
    }
  }
  std::move(spread.begin(), spread.end(), run.begin());
}

}  // namespace

void spread_by_folder(std::span<PendingOp> ops,
                      const std::function<std::optional<NodeId>(const PendingOp&)>& folder_of) {
  std::vector<NodeId> folders;
  std::size_t from = 0;
  // The extra pass at i == ops.size() has no folder, which closes a run that reaches the end.
  for (std::size_t i = 0; i <= ops.size(); ++i) {
    std::optional<NodeId> folder = i < ops.size() ? folder_of(ops[i]) : std::nullopt;
    if (folder) {
      if (folders.empty()) from = i;
      folders.push_back(*folder);
      continue;
    }
    if (!folders.empty()) spread_run(ops.subspan(from, folders.size()), folders);
    folders.clear();
  }
}

}  // namespace drive::runner
