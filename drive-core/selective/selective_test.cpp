/*
 * Checks folder exclusion on small hand-built trees: cleaning up requested ids, finding whether an
 * id lies under an excluded root, choosing what the mirror covers, and describing exclusions as
 * JSON. Ids come from nid(n) and sort by n, which makes the expected order of results easy to
 * read. Several trees contain parent loops, missing parents or chains of thousands of folders, to
 * prove that the walks end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "drive/selective/exclusions.h"
#include "drive/selective/mirror_selection.h"
#include "drive/selective/under.h"
#include "tree_fixture.h"

namespace drive::selective {
namespace {

using testing::file;
using testing::folder;
using testing::kRoot;
using testing::nid;
using testing::tree;

// root ─ 1 docs ─ 2 inner ─ 3 deep
//      └ 4 a.txt         └ 5 b.txt
const NodeMap kRemote = tree({folder(0, std::nullopt, ""), folder(1, 0, "docs"), folder(2, 1, "inner"),
                              folder(3, 2, "deep"), file(4, 0, "a.txt"), file(5, 2, "b.txt")});

TEST(Normalize, DropsRootFilesAndNestedKeepsUnknownInIdOrder) {
  auto got = normalize(kRoot, kRemote, {nid(2), nid(99), nid(0), nid(4), nid(1), nid(3), nid(1)});
  // 0 is the drive root, 4 is a file, 2 and 3 lie under 1, and the second 1 is a duplicate. 99 has
  // no record and is kept.
  EXPECT_EQ(got, (std::vector<NodeId>{nid(1), nid(99)}));
  EXPECT_TRUE(normalize(kRoot, kRemote, {}).empty());
  EXPECT_EQ(normalize(kRoot, kRemote, {nid(2), nid(2)}), std::vector<NodeId>{nid(2)});
}

TEST(Normalize, LoopsAndDeepChainsEnd) {
  // 10 and 11 point at each other; 20 is requested below a chain of 5000
  // folders whose top (21) is requested too: too far up to be seen.
  NodeMap remote = tree({folder(10, 11, "a"), folder(11, 10, "b"), folder(12, 12, "self")});
  // Each folder n hangs under n + 1, so the chain climbs from 21 to 5021, which sits in the drive
  // root.
  for (std::uint32_t n = 21; n < 5021; ++n) remote.insert_or_assign(nid(n), folder(n, n + 1, "c"));
  remote.insert_or_assign(nid(20), folder(20, 21, "x"));
  remote.insert_or_assign(nid(5021), folder(5021, 0, "top"));
  auto got = normalize(kRoot, remote, {nid(10), nid(12), nid(20), nid(5021)});
  // 5021 is 5001 links above 20, past the walk's limit, so 20 is not recognised as nested. 12 is
  // its own parent and must not be dropped for that.
  EXPECT_EQ(got, (std::vector<NodeId>{nid(10), nid(12), nid(20), nid(5021)}));
  // Within reach the nested one is dropped.
  EXPECT_EQ(normalize(kRoot, remote, {nid(20), nid(25)}), std::vector<NodeId>{nid(25)});
}

TEST(Under, RootsLoopsMissingParentsAndDepth) {
  NodeMap t = tree({folder(1, 0, "ex"), folder(2, 1, "in"), file(3, 2, "f"), folder(4, 5, "loop"),
                    folder(5, 4, "loop2"), file(6, 77, "orphan"), file(7, std::nullopt, "noparent")});
  std::set<NodeId> roots{nid(1)};
  Under under(t, roots, kRoot);
  // An excluded root counts as lying under itself.
  EXPECT_TRUE(under.check(nid(1)));
  EXPECT_TRUE(under.check(nid(3)));
  EXPECT_TRUE(under.check(nid(2)));  // from the memo
  EXPECT_FALSE(under.check(nid(4)));
  // Parent 77 has no record, so the walk ends without meeting a root.
  EXPECT_FALSE(under.check(nid(6)));
  EXPECT_FALSE(under.check(nid(7)));
  EXPECT_FALSE(under.check(kRoot));

  NodeMap deep = tree({folder(1, 0, "ex")});
  std::uint32_t last = 1;
  for (std::uint32_t n = 2; n <= 5000; ++n, ++last) deep.insert_or_assign(nid(n), folder(n, n - 1, "d"));
  Under deep_under(deep, roots, kRoot);
  // 5000 is 4999 links below 1. The walk visits 4097 records, from 5000 down to 904, and gives up,
  // which stores false for 4000 as well.
  EXPECT_FALSE(deep_under.check(nid(last)));  // more than 4097 links away
  // Every id on a walk that gave up keeps that answer; a fresh walk from
  // within reach finds the root.
  EXPECT_FALSE(deep_under.check(nid(4000)));
  Under fresh(deep, roots, kRoot);
  EXPECT_TRUE(fresh.check(nid(4000)));
}

TEST(MirrorSelection, ExcludedFolderContentsAndLocalOnlyItems) {
  NodeMap remote = tree({folder(1, 0, "ex"), file(2, 1, "in.txt"), file(3, 0, "out.txt")});
  NodeMap local = tree({folder(1, 0, "ex"), file(2, 1, "in.txt"), file(3, 0, "out.txt"), file(8, 1, "new-in"),
                        file(9, 0, "new-out")});
  NodeMap synced = tree({folder(1, 0, "ex"), file(2, 1, "in.txt"), file(3, 0, "out.txt"), file(6, 1, "gone")});
  auto got = mirror_selection(kRoot, remote, local, synced, {nid(1)});
  // 2 and 8 are under the excluded folder by their service and disk places, and 6 by its synced
  // place. 3 and 9 sit directly in the drive root.
  EXPECT_EQ(got, (std::set<NodeId>{nid(3), nid(9)}));
}

TEST(MirrorSelection, MovedOutOnDiskStaysInScope) {
  NodeMap remote = tree({folder(1, 0, "ex"), folder(2, 1, "sub")});
  NodeMap synced = remote;
  NodeMap moved = tree({folder(1, 0, "ex"), folder(2, 0, "sub")});
  // On disk, 2 now sits in the drive root, while the service and the last sync have it under 1.
  // The folder 1 itself stays excluded.
  EXPECT_EQ(mirror_selection(kRoot, remote, moved, synced, {nid(1)}), std::set<NodeId>{nid(2)});
  // Here the disk agrees with the last sync, so there is no move to honour.
  EXPECT_TRUE(mirror_selection(kRoot, remote, remote, synced, {nid(1)}).empty());
  // Never synced: the service's place decides.
  EXPECT_TRUE(mirror_selection(kRoot, remote, moved, {}, {nid(1)}).empty());
}

TEST(MirrorSelection, RootExcludedEmptiesAndLoopsStayInScope) {
  NodeMap remote = tree({folder(1, 0, "a"), file(2, 1, "b"), folder(3, 4, "l"), folder(4, 3, "m")});
  // Excluding the drive root covers what is linked to it, here 1 and 2. 3 and 4 point at each
  // other and never reach it, so they remain.
  EXPECT_EQ(mirror_selection(kRoot, remote, remote, remote, {kRoot}), (std::set<NodeId>{nid(3), nid(4)}));
  // With empty local and synced trees, the remote place alone decides.
  EXPECT_EQ(mirror_selection(kRoot, remote, {}, {}, {nid(1)}), (std::set<NodeId>{nid(3), nid(4)}));
}

TEST(ExcludedRoots, OnlyExcludedKind) {
  enum class Kind { Pinned, Cached, Excluded };
  struct P { Kind kind; };
  std::map<NodeId, P> pins{{nid(3), {Kind::Excluded}}, {nid(1), {Kind::Pinned}}, {nid(2), {Kind::Excluded}},
                           {nid(4), {Kind::Cached}}};
  // The pin types are local to this test, so excluded_roots cannot depend on one fixed type. The
  // set returns ids in order, whatever order the pins were listed in.
  EXPECT_EQ(excluded_roots(pins), (std::set<NodeId>{nid(2), nid(3)}));
  std::map<NodeId, P> none{{nid(1), {Kind::Pinned}}, {nid(4), {Kind::Cached}}};
  EXPECT_TRUE(excluded_roots(none).empty());
}

TEST(Describe, NamesPathsAndJson) {
  auto got = describe(kRoot, kRemote, {kRoot, nid(1), nid(3), nid(99)});
  // Four ids go in and three come out, because the drive root is skipped.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (ExcludedFolder{nid(1), "docs", {}}));
  // The path runs from the top down and leaves out both the drive root and the folder itself.
  EXPECT_EQ(got[1], (ExcludedFolder{nid(3), "deep", {nid(1), nid(2)}}));
  EXPECT_EQ(got[2], (ExcludedFolder{nid(99), std::nullopt, {}}));
  EXPECT_EQ(*json::write(got[2]), R"({"id":")" + nid(99).to_string() + R"(","name":null,"path":[]})");
  EXPECT_EQ(*json::write(got[1]), R"({"id":")" + nid(3).to_string() + R"(","name":"deep","path":[")" +
                                      nid(1).to_string() + R"(",")" + nid(2).to_string() + R"("]})");
}

TEST(Describe, LoopAndMissingAncestorEnd) {
  NodeMap remote = tree({folder(1, 2, "a"), folder(2, 1, "b"), folder(3, 50, "c")});
  auto got = describe(kRoot, remote, {nid(1), nid(3)});
  ASSERT_EQ(got.size(), 2u);
  // The loop between 1 and 2 adds one id per step until the walk's limit stops it.
  EXPECT_EQ(got[0].path.size(), 4097u);
  EXPECT_EQ(got[1].path, std::vector<NodeId>{nid(50)});
}

}  // namespace
}  // namespace drive::selective
