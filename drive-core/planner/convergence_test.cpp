// Name clashes that only resolve over several plans: each plan is carried out
// by a small stand-in for the executor that, like the real one, refuses to
// take a name another item holds on that side, and the next plan starts from
// the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/planner/drive_plan.h"
#include "drive/planner/names.h"
#include "drive/planner/tree_facts.h"
#include "plan_fixture.h"

namespace drive::planner {
namespace {

using namespace drive::testing;

struct Drive {
  NodeMap remote, local, synced;

  static bool taken(const NodeMap& side, const NodeId& id, const std::optional<NodeId>& parent,
                    const std::string& name) {
    const NameKey key = key_of(parent, name);
    for (const auto& [other, node] : side) {
      if (other != id && key_of(node) == key) return true;
    }
    return false;
  }

  void place(NodeMap& side, const NodeId& id, const std::optional<NodeId>& parent, const std::string& name) {
    side[id].parent_id = parent;
    side[id].name = name;
  }

  // Carries out one operation; false when the target name is occupied.
  bool apply(const Op& op) {
    if (const auto* m = op.get_if<Op::MoveRemote>()) {
      if (taken(remote, m->id, m->parent_id, m->name)) return false;
      place(remote, m->id, m->parent_id, m->name);
      remote[m->id].version += 1;
      synced[m->id] = remote.at(m->id);
    } else if (const auto* l = op.get_if<Op::MoveLocal>()) {
      if (taken(local, l->id, l->parent_id, l->name)) return false;
      place(local, l->id, l->parent_id, l->name);
      place(synced, l->id, l->parent_id, l->name);
    } else if (const auto* r = op.get_if<Op::ConflictRename>()) {
      if (taken(local, r->id, local.at(r->id).parent_id, r->name)) return false;
      local[r->id].name = r->name;
    } else if (const auto* c = op.get_if<Op::CreateRemote>()) {
      if (taken(remote, c->node.id, c->node.parent_id, c->node.name)) return false;
      remote.insert_or_assign(c->node.id, c->node);
      synced.insert_or_assign(c->node.id, c->node);
    } else if (const auto* s = op.get_if<Op::MarkSynced>()) {
      synced.insert_or_assign(s->node.id, s->node);
    } else {
      ADD_FAILURE() << "not expected here: " << op;
      return false;
    }
    return true;
  }

  // Plans and carries out until a plan is empty; the number of plans that
  // had work, or -1 when it never settles.
  int settle(int limit = 6) {
    for (int round = 0; round < limit; ++round) {
      const auto ops = plan_tree(kCtx, remote, local, synced, kRoot, nullptr, false);
      if (ops.empty()) return round;
      for (const auto& op : ops) apply(op);
    }
    return -1;
  }

  std::string name_on(const NodeMap& side, std::uint32_t n) const { return side.at(nid(n)).name; }
};

TEST(Convergence, NamesSwappedOnDisk) {
  const NodeMap before = tree({file(1, 0, "a.txt", "1"), file(2, 0, "b.txt", "2")});
  Drive d{before, tree({file(1, 0, "b.txt", "1"), file(2, 0, "a.txt", "2")}), before};
  // The lesser id steps aside to a free name so the other can go first.
  EXPECT_EQ(plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, nullptr, false),
            (std::vector<Op>{Op::MoveRemote{nid(1), kRoot, "b 2.txt", 1}, Op::MoveRemote{nid(2), kRoot, "a.txt", 1}}));
  EXPECT_GE(d.settle(), 1);
  EXPECT_EQ(d.name_on(d.remote, 1), "b.txt");
  EXPECT_EQ(d.name_on(d.remote, 2), "a.txt");
}

TEST(Convergence, NamesSwappedOnTheService) {
  const NodeMap before = tree({folder(1, 0, "x"), folder(2, 0, "y")});
  Drive d{tree({folder(1, 0, "y"), folder(2, 0, "x")}), before, before};
  EXPECT_EQ(plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, nullptr, false),
            (std::vector<Op>{Op::MoveLocal{nid(1), kRoot, "y 2"}, Op::MoveLocal{nid(2), kRoot, "x"}}));
  EXPECT_GE(d.settle(), 1);
  EXPECT_EQ(d.name_on(d.local, 1), "y");
  EXPECT_EQ(d.name_on(d.local, 2), "x");
}

TEST(Convergence, ThreeWayRotationOnDiskAcrossCase) {
  const NodeMap before = tree({file(1, 0, "a", "1"), file(2, 0, "b", "2"), file(3, 0, "c", "3")});
  Drive d{before, tree({file(1, 0, "B", "1"), file(2, 0, "C", "2"), file(3, 0, "A", "3")}), before};
  EXPECT_GE(d.settle(), 1);
  EXPECT_EQ(d.name_on(d.remote, 1), "B");
  EXPECT_EQ(d.name_on(d.remote, 2), "C");
  EXPECT_EQ(d.name_on(d.remote, 3), "A");
}

TEST(Convergence, NewLocalFileWhereARemoteRenameIsHeading) {
  const NodeState a = file(1, 0, "a.txt", "1");
  Drive d{tree({with_name(a, "b.txt")}), tree({a, file(2, 0, "b.txt", "2")}), tree({a})};
  EXPECT_GE(d.settle(), 1);
  const std::string copy = conflict_name("b.txt", kCtx);
  EXPECT_EQ(d.name_on(d.local, 1), "b.txt");
  EXPECT_EQ(d.name_on(d.local, 2), copy);
  EXPECT_EQ(d.name_on(d.remote, 2), copy);
}

}  // namespace
}  // namespace drive::planner
