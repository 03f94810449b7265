/*
 * Checks selection() on a small drawn tree, on items found only on disk, and on parent links that
 * loop or run deeper than the walk limit.
 */
#include <gtest/gtest.h>

#include "drive/planner/selection.h"
#include "plan_fixture.h"

namespace drive::planner {
namespace {

using namespace drive::testing;

// root ─ 1 a ─ 2 b ─ 3 c ─ 4 f.txt
//                  └ 5 g.txt
//      └ 6 other
const NodeMap kRemote = tree({folder(0, std::nullopt, ""), folder(1, 0, "a"), folder(2, 1, "b"), folder(3, 2, "c"),
                              file(4, 3, "f.txt"), file(5, 2, "g.txt"), folder(6, 0, "other")});

TEST(Selection, PinnedBringsSubtreeAndAncestorsCachedOnlyAncestors) {
  EXPECT_EQ(selection(kRoot, kRemote, {}, {nid(2)}, {}), (std::set<NodeId>{nid(1), nid(2), nid(3), nid(4), nid(5)}));
  EXPECT_EQ(selection(kRoot, kRemote, {}, {}, {nid(4)}), (std::set<NodeId>{nid(1), nid(2), nid(3), nid(4)}));
  // A pin inside another pin's subtree adds nothing; the root is ignored.
  EXPECT_EQ(selection(kRoot, kRemote, {}, {nid(3), nid(4), kRoot}, {kRoot}),
            (std::set<NodeId>{nid(1), nid(2), nid(3), nid(4)}));
  EXPECT_TRUE(selection(kRoot, kRemote, {}, {kRoot}, {kRoot}).empty());
}

TEST(Selection, LocalOnlyItemsFindAncestorsOnDisk) {
  // The walk finds 21 and 20 in the local tree, then 6 in the remote one, and stops there because
  // the parent of 6 is the root.
  const NodeMap local = tree({folder(20, 6, "new dir"), file(21, 20, "new.txt")});
  EXPECT_EQ(selection(kRoot, kRemote, local, {}, {nid(21)}), (std::set<NodeId>{nid(6), nid(20), nid(21)}));
  // Unknown on both sides: the id alone.
  EXPECT_EQ(selection(kRoot, kRemote, local, {}, {nid(99)}), std::set<NodeId>{nid(99)});
}

TEST(Selection, LoopsAndDeepChainsEnd) {
  // Each folder is the other's parent, so the search down from 1 reaches 2 and finds 1 already in
  // the result.
  NodeMap remote = tree({folder(1, 2, "x"), folder(2, 1, "y")});
  EXPECT_EQ(selection(kRoot, remote, {}, {nid(1)}, {}), (std::set<NodeId>{nid(1), nid(2)}));
  // Each folder's parent has the next higher number, so a walk from 10 goes up through 11, 12 and
  // so on, and stops at 4106, since 4106 - 10 = 4096.
  for (std::uint32_t n = 10; n < 6000; ++n) remote.insert_or_assign(nid(n), folder(n, n + 1, "d"));
  const auto got = selection(kRoot, remote, {}, {}, {nid(10)});
  EXPECT_EQ(got.size(), 4097u);  // the item and 4096 ancestors
}

}  // namespace
}  // namespace drive::planner
