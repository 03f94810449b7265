/*
 * Exercises View and the path helpers on small trees built in memory, with no engine started. The
 * path tests share a fixture holding one chain in the local tree, and add cut chains and loops
 * where a path must not exist. The apply tests set changed_by() against the effect of apply(), so
 * prediction and result have to agree. The load tests show what a snapshot leaves alone, and how
 * equal records are shared between trees and part again after a change.
 */
#include <gtest/gtest.h>

#include "drive/engine/view.h"
#include "engine_fixture.h"

namespace drive {
namespace {

using engine_testing::file_entry;
using engine_testing::file_node;
using engine_testing::folder_node;

// The members depend on their order of declaration: mid needs the id of top, and leaf the id of
// mid. Only the local tree is filled, so a test that needs remote records adds its own.
class ViewPaths : public ::testing::Test {
 protected:
  NodeId root = NodeId();
  View view{root};
  NodeState top = folder_node(root, "top");
  NodeState mid = folder_node(top.id, "mid");
  NodeState leaf = file_node(mid.id, "leaf");

  void SetUp() override {
    for (const auto& n : {top, mid, leaf}) view.local.upsert(Tree::Local, n);
  }
};

TEST_F(ViewPaths, PathsFollowTheParentChainToTheRoot) {
  // The root needs no record in the tree, and its path is an empty string, which is distinct from
  // having no path.
  EXPECT_EQ(view.local_path(root), "");
  EXPECT_EQ(view.local_path(leaf.id), "top/mid/leaf");
  EXPECT_EQ(view.child_path(root, "leaf"), "leaf");
  // No node called x exists: child_path() builds the path a child would have and checks only its
  // parent.
  EXPECT_EQ(view.child_path(mid.id, "x"), "top/mid/x");
  EXPECT_EQ(view.child_path(std::nullopt, "leaf"), std::nullopt);
  EXPECT_EQ(view.local_depth(leaf.id), 2u);
  EXPECT_EQ(view.local_depth(top.id), 0u);

  // Only in the remote tree: its remote path counts; in neither: 0.
  NodeState far = file_node(root, "far");
  NodeState deep = file_node(far.id, "deep");
  view.remote.upsert(Tree::Remote, far);
  view.remote.upsert(Tree::Remote, deep);
  // The local tree does not know this node, so its remote path "far/deep" is used, and that has
  // one slash.
  EXPECT_EQ(view.local_depth(deep.id), 1u);
  EXPECT_EQ(view.local_depth(NodeId()), 0u);
  EXPECT_TRUE(view.remote_visible(root));
  EXPECT_TRUE(view.remote_visible(deep.id));
  // leaf is known locally only, and visibility looks at the remote tree alone.
  EXPECT_FALSE(view.remote_visible(leaf.id));
}

TEST_F(ViewPaths, BrokenChainsHaveNoPath) {
  // The parent is a new id that no record carries, so the climb stops after one name.
  NodeState orphan = file_node(NodeId(), "orphan");
  NodeState topless = folder_node(std::nullopt, "topless");
  NodeState under_topless = file_node(topless.id, "x");
  NodeState a = folder_node(std::nullopt, "a");
  NodeState b = folder_node(a.id, "b");
  // b was made under a, and now a moves under b. Neither chain ever meets the root, so only the
  // limit on the climb ends it.
  a.parent_id = b.id;
  for (const auto& n : {orphan, topless, under_topless, a, b}) view.local.upsert(Tree::Local, n);
  for (const NodeId& id : {orphan.id, topless.id, under_topless.id, a.id, b.id, NodeId()}) {
    EXPECT_EQ(view.local_path(id), std::nullopt);
    EXPECT_EQ(view.entry_of(id), nullptr);
  }
  EXPECT_EQ(view.child_path(a.id, "x"), std::nullopt);
}

TEST(ViewDepth, AChainOf4097NamesIsTheLongestPath) {
  NodeId root;
  NodeMap tree;
  NodeId parent = root;
  std::vector<NodeId> chain;
  // One folder more than the limit allows. chain[4096] is the 4097th name, and joining 4097 names
  // takes 4096 slashes; chain[4097] would need one name more and so has no path.
  for (int i = 0; i < 4098; ++i) {
    NodeState n = folder_node(parent, "d");
    tree.emplace(n.id, n);
    chain.push_back(n.id);
    parent = n.id;
  }
  auto deepest = View::path_in(root, tree, chain[4096]);
  ASSERT_TRUE(deepest.has_value());
  EXPECT_EQ(std::count(deepest->begin(), deepest->end(), '/'), 4096);
  EXPECT_EQ(View::path_in(root, tree, chain[4097]), std::nullopt);
}

TEST_F(ViewPaths, EntriesUnderTakeThePathAndItsDescendantsOnly) {
  // The neighbours probe the borders of the range: "doc" is shorter, "docs2" and "docsx/y" share
  // the letters but not the slash, and "docs-1/z" sorts ahead of "docs/a".
  for (const char* p : {"docs", "docs/a", "docs/a/b", "docs2", "docsx/y", "doc", "docs-1/z"})
    view.index.emplace(p, file_entry(p, NodeId()));
  std::vector<std::string> got;
  for (const IndexEntry* e : view.entries_under("docs")) got.push_back(e->path);
  EXPECT_EQ(got, (std::vector<std::string>{"docs", "docs/a", "docs/a/b"}));
  EXPECT_TRUE(view.entries_under("nothing").empty());

  // The size of 7 marks this entry, so the check shows that the node's id led to this very path.
  view.index.emplace("top/mid/leaf", file_entry("top/mid/leaf", leaf.id, 7));
  ASSERT_NE(view.entry_of(leaf.id), nullptr);
  EXPECT_EQ(view.entry_of(leaf.id)->size, 7);
}

TEST(ViewSubtree, WalksEachDescendantOnceEvenThroughLoopsAndMissingParents) {
  View view{NodeId()};
  NodeId ghost;  // no record, but the parent of records
  NodeState a = folder_node(ghost, "a");
  NodeState b = folder_node(a.id, "b");
  NodeState c = file_node(b.id, "c");
  NodeState d = file_node(ghost, "d");
  NodeState self = folder_node(std::nullopt, "self");
  // A node that is its own parent also turns up among its own children.
  self.parent_id = self.id;
  NodeState loop_a = folder_node(std::nullopt, "la");
  NodeState loop_b = folder_node(loop_a.id, "lb");
  loop_a.parent_id = loop_b.id;
  for (const auto& n : {a, b, c, d, self, loop_a, loop_b}) view.local.upsert(Tree::Local, n);

  // The walk pushes a and d under ghost, takes d first and finds nothing below it, then goes from
  // a to b and on to c. That gives ghost, a, d, b, c.
  auto walk = view.local_subtree(ghost);
  ASSERT_EQ(walk.size(), 5u);
  EXPECT_EQ(walk[0], ghost);
  // Children in id order, then the last pushed is expanded first.
  EXPECT_EQ((std::vector<NodeId>(walk.begin() + 1, walk.end())), (std::vector<NodeId>{a.id, d.id, b.id, c.id}));
  EXPECT_EQ(view.local_subtree(self.id), std::vector<NodeId>{self.id});
  EXPECT_EQ(view.local_subtree(loop_a.id), (std::vector<NodeId>{loop_a.id, loop_b.id}));
  // The synced tree is empty, yet the starting id is still returned.
  EXPECT_EQ(view.synced_subtree(ghost), std::vector<NodeId>{ghost});

  // The children index follows moves and deletes.
  NodeState moved = c;
  // With c directly under ghost and d gone, the walk takes c before a, so b now comes last.
  moved.parent_id = ghost;
  view.local.upsert(Tree::Local, moved);
  view.local.erase(d.id);
  EXPECT_EQ(view.local_subtree(ghost), (std::vector<NodeId>{ghost, a.id, c.id, b.id}));
}

TEST(ViewApply, RemovalsAndDeletesComeFirstAndRemoteVersionsNeverDrop) {
  View view{NodeId()};
  NodeState remote = file_node(view.root, "r", 5);
  NodeState local = file_node(view.root, "l");
  view.remote.upsert(Tree::Remote, remote);
  view.local.upsert(Tree::Local, local);
  view.index.emplace("p", file_entry("p", local.id, 1));

  NodeState older = remote;
  older.name = "older";
  older.version = 4;
  NodeState renamed = local;
  renamed.name = "renamed";
  // The writes are chained ahead of the removals on purpose, to show that the order of these calls
  // does not decide the result.
  Outcome outcome = Outcome{}
                        .upsert(Tree::Remote, older)
                        .upsert(Tree::Local, renamed)
                        .remove_node(Tree::Local, local.id)
                        .entry(file_entry("p", local.id, 9))
                        .remove_entry("p");
  EXPECT_TRUE(view.changed_by(outcome));
  view.apply(outcome);
  // Version 4 must not replace version 5, so the name stays "r".
  EXPECT_EQ(*view.remote.find(remote.id), remote);
  // Had the delete run last, this record would be gone and the find would give null.
  EXPECT_EQ(*view.local.find(local.id), renamed);
  EXPECT_EQ(view.index.at("p").size, 9);
  EXPECT_EQ(view.local_path(local.id), "renamed");
}

TEST(ViewApply, ChangedByTellsWhetherApplyWouldChangeAnything) {
  View view{NodeId()};
  NodeState remote = file_node(view.root, "r", 5);
  view.remote.upsert(Tree::Remote, remote);
  view.index.emplace("p", file_entry("p", remote.id));
  NodeState older = remote;
  older.version = 3;
  NodeState newer = remote;
  newer.version = 6;

  // Each case states whether the outcome changes the view, and that one answer is held against
  // both the prediction and the real effect.
  struct Case {
    const char* name;
    Outcome outcome;
    bool changes;
  };
  // The two cases that put a record back differ in one point: the delete clears version 5, so
  // version 3 is then accepted and the view does change. The last case counts as a change because
  // each tree is compared on its own, even though Remote already holds an equal record.
  const Case cases[] = {
      {"empty", Outcome{}, false},
      {"same record again", Outcome{}.upsert(Tree::Remote, remote), false},
      {"older remote record", Outcome{}.upsert(Tree::Remote, older), false},
      {"newer remote record", Outcome{}.upsert(Tree::Remote, newer), true},
      {"same entry again", Outcome{}.entry(file_entry("p", remote.id)), false},
      {"remove a missing path", Outcome{}.remove_entry("nope"), false},
      {"delete a missing record", Outcome{}.remove_node(Tree::Local, remote.id), false},
      {"delete then put back the same", Outcome{}.remove_node(Tree::Remote, remote.id).upsert(Tree::Remote, remote), false},
      {"delete then put back older", Outcome{}.remove_node(Tree::Remote, remote.id).upsert(Tree::Remote, older), true},
      {"delete an existing record", Outcome{}.remove_node(Tree::Remote, remote.id), true},
      {"the record in another tree", Outcome{}.upsert(Tree::Synced, remote), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view.changed_by(c.outcome), c.changes) << c.name;
    // Each outcome is applied to a clone, so the cases do not build on one another and the
    // original remains for comparison.
    View copy = view.clone();
    copy.apply(c.outcome);
    EXPECT_EQ(copy == view, !c.changes) << c.name;
  }
}

TEST(ViewLoad, ASnapshotWithoutTreesKeepsTreesAndIndex) {
  View view{NodeId()};
  NodeState kept = file_node(view.root, "kept");
  view.local.upsert(Tree::Local, kept);
  view.index.emplace("kept", file_entry("kept", kept.id));
  // This snapshot sets neither trees nor index, which means they were not loaded, not that they
  // are empty.
  Snapshot snap;
  snap.cursor = 42;
  snap.pins.emplace(kept.id, Pin{kept.id, PinKind::Cached, 1, 2});
  view.load(snap);
  EXPECT_EQ(view.cursor, 42);
  EXPECT_EQ(view.pins.size(), 1u);
  EXPECT_EQ(view.local.size(), 1u);
  EXPECT_EQ(view.index.size(), 1u);

  // Trees and an index that are present but empty do replace the old contents, unlike absent ones.
  snap.trees = Trees{};
  snap.index = Index{};
  view.load(snap);
  EXPECT_TRUE(view.local.empty());
  EXPECT_TRUE(view.index.empty());
}

// A synced drive's three trees mostly hold equal records: the view stores
// each once, whether loaded or applied, and a change parts them again.
TEST(ViewLoad, EqualRecordsAcrossTreesAreStoredOnce) {
  View view{NodeId()};
  const NodeState folder = folder_node(view.root, "docs");
  const NodeState same = file_node(folder.id, "same");
  // Not const, because the remote tree receives this version and the other two a version one
  // higher.
  NodeState edited = file_node(folder.id, "edited");
  Snapshot snap;
  snap.trees = Trees{};
  for (Tree t : kTrees) {
    (*snap.trees)[t].insert(folder);
    (*snap.trees)[t].insert(same);
  }
  (*snap.trees)[Tree::Remote].insert(edited);
  edited.version += 1;
  (*snap.trees)[Tree::Local].insert(edited);
  (*snap.trees)[Tree::Synced].insert(edited);
  snap.index = Index{};
  view.load(std::move(snap));
  // The folder and the unchanged file are shared by all three trees. The edited file is shared by
  // Local and Synced alone, which makes their count three.
  EXPECT_EQ(view.local.nodes().shared_with(view.remote.nodes()), 2u);
  EXPECT_EQ(view.synced.nodes().shared_with(view.remote.nodes()), 2u);
  EXPECT_EQ(view.synced.nodes().shared_with(view.local.nodes()), 3u);
  EXPECT_EQ(view.synced.children(folder.id).size(), 2u);

  // The remote side catches up: its new record is the local one.
  view.apply(Outcome{}.upsert(Tree::Remote, edited));
  // This compares pointers, not contents: the same address proves that both trees use one stored
  // record.
  EXPECT_EQ(view.remote.find(edited.id), view.local.find(edited.id));
  EXPECT_EQ(view.remote.children(folder.id).size(), 2u);

  NodeState moved = same;
  moved.parent_id = view.root;
  // Moving the file locally must give the local tree a record of its own. Writing into the shared
  // one would move the file in the remote tree as well.
  view.apply(Outcome{}.upsert(Tree::Local, moved));
  EXPECT_EQ(view.local.find(same.id)->parent_id, view.root);
  EXPECT_EQ(view.remote.find(same.id)->parent_id, folder.id);
  // The list of children is kept for each tree apart, so the folder loses the file locally while
  // still showing both files remotely.
  EXPECT_EQ(view.local.children(folder.id), std::vector<NodeId>{edited.id});
  EXPECT_EQ(view.remote.children(folder.id).size(), 2u);
}

TEST(EnginePaths, ParentPathAndJoin) {
  EXPECT_EQ(engine::parent_path("top/mid/leaf"), "top/mid");
  EXPECT_EQ(engine::parent_path("top"), "");
  // A top-level path has an empty parent, and joining onto that must not produce "/leaf".
  EXPECT_EQ(engine::join(engine::parent_path("top"), "leaf"), "leaf");
  EXPECT_EQ(engine::join("top/mid", "leaf"), "top/mid/leaf");
  NodeId id;
  IndexEntry f = engine::folder_entry("a/b", id);
  EXPECT_EQ(f.path, "a/b");
  EXPECT_EQ(f.kind, NodeKind::Folder);
  EXPECT_EQ(f.size, 0);
  // A folder entry carries only path, id and kind, and the fields that describe file contents or
  // conflicts stay unset.
  EXPECT_FALSE(f.inode || f.content_hash || f.conflict_of || f.conflict_reason);
}

}  // namespace
}  // namespace drive
