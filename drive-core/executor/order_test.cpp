// executor::order over small claimed batches.
#include "drive/executor/order.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace drive {
namespace {

// The least of the engine's view the order needs: node depths.
struct DepthView {
  std::map<NodeId, std::uint64_t> depths;
  std::uint64_t local_depth(const NodeId& id) const {
    auto it = depths.find(id);
    // An id missing from the map counts as depth 0, the same as a top-level item.
    return it == depths.end() ? 0 : it->second;
  }
};

struct Batch {
  DepthView view;
  std::vector<PendingOp> ops;
  std::map<OpId, std::string> names;

  // With in_view false the depth argument is ignored and the lookup falls back to 0. Names are
  // keyed by operation id, so operations in a batch need distinct ids or a later name would
  // overwrite an earlier one.
  void add(const std::string& name, Op op, std::uint64_t depth, std::int64_t created = 0, bool in_view = true) {
    PendingOp p;
    p.payload = std::move(op);
    p.created_at = created;
    if (in_view) view.depths[p.node_id()] = depth;
    names[p.id] = name;
    ops.push_back(std::move(p));
  }
  // Sorts the batch's own vector, so a second call would start from the sorted order rather than
  // the order of adding.
  std::vector<std::string> ordered() {
    executor::order(view, std::span(ops));
    std::vector<std::string> out;
    for (const PendingOp& p : ops) out.push_back(names.at(p.id));
    return out;
  }
};

NodeState node(NodeKind kind = NodeKind::File) {
  NodeState n;
  n.kind = kind;
  return n;
}

TEST(Order, RankTable) {
  const std::map<OpKind, int> expect = {
      {OpKind::ConflictCopy, 0}, {OpKind::MarkSynced, 0},  {OpKind::ForgetSynced, 0},  {OpKind::Adopt, 0},
      {OpKind::ConflictRename, 0}, {OpKind::DeleteRemote, 1}, {OpKind::DeleteLocal, 1}, {OpKind::Evict, 1},
      {OpKind::MoveRemote, 2},   {OpKind::MoveLocal, 2},   {OpKind::CreateRemote, 3}, {OpKind::CreateLocal, 3},
      {OpKind::Upload, 3},       {OpKind::Download, 3},    {OpKind::RestoreRemote, 3},
  };
  // The loop below checks only the kinds listed here; comparing the size with the kind count
  // exposes a kind left out of the table.
  ASSERT_EQ(expect.size(), kOpKindCount);
  for (const auto& [kind, rank] : expect) EXPECT_EQ(executor::rank(kind), rank) << to_string(kind);
}

// Depth 7 does not hold back the rank 0 operation. The removals have depth keys -2, -2, -1 and 0,
// and the two at -2 share a creation time, so the delete added first stays ahead of the evict. In
// rank 3 the folder at depth 0 precedes the upload at depth 1.
TEST(Order, DeletionsDeepestFirstEverythingElseTopDown) {
  Batch b;
  b.add("delete a", op::DeleteLocal{NodeId::generate()}, 0);
  b.add("delete a/b/x", op::DeleteLocal{NodeId::generate()}, 2);
  b.add("upload a/b.txt", op::Upload{node(), std::nullopt}, 1);
  b.add("delete a/b", op::DeleteLocal{NodeId::generate()}, 1);
  b.add("create_remote a", op::CreateRemote{node(NodeKind::Folder)}, 0);
  b.add("move c/d", op::MoveLocal{NodeId::generate(), std::nullopt, "d"}, 1);
  b.add("mark_synced deep", op::MarkSynced{node()}, 7);
  b.add("evict a/b/y", op::Evict{NodeId::generate()}, 2);
  EXPECT_EQ(b.ordered(), (std::vector<std::string>{"mark_synced deep", "delete a/b/x", "evict a/b/y", "delete a/b",
                                                   "delete a", "move c/d", "create_remote a", "upload a/b.txt"}));
}

// Depth is compared before age: the unknown node leads with depth 0 although its time, 999, is the
// latest. The others share depth 1 and sort by time as 100, 200, 300, 300.
TEST(Order, OldestFirstThenClaimOrderAndUnknownNodesAtTheTop) {
  Batch b;
  b.add("newer", op::Download{node()}, 1, 200);
  b.add("older", op::Download{node()}, 1, 100);
  b.add("tie first", op::Download{node()}, 1, 300);
  b.add("tie second", op::Download{node()}, 1, 300);
  b.add("unknown node", op::Download{node()}, 0, 999, /*in_view=*/false);
  EXPECT_EQ(b.ordered(), (std::vector<std::string>{"unknown node", "older", "newer", "tie first", "tie second"}));
}

// All fifty downloads share one key, so only a stable sort is sure to keep them in order; a tiny
// batch could pass by luck with an unstable one. The operation added last still comes first,
// because rank 0 outweighs its greater depth.
TEST(Order, LargeBatchesStayStable) {
  Batch b;
  std::vector<std::string> expect = {"first"};
  for (int i = 0; i < 50; ++i) {
    std::string name = "dl" + std::to_string(i);
    b.add(name, op::Download{node()}, 0, 5);
    expect.push_back(name);
  }
  b.add("first", op::MarkSynced{node()}, 3, 5);
  EXPECT_EQ(b.ordered(), expect);
}

}  // namespace
}  // namespace drive
