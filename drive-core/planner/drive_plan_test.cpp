#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "drive/planner/drive_plan.h"
#include "drive/planner/names.h"
#include "drive/planner/tree_facts.h"
#include "drive/selective/mirror_selection.h"
#include "plan_fixture.h"

namespace drive::planner {
namespace {

using namespace drive::testing;

const std::set<NodeId> kNothingSelected;

std::vector<Op> plan_of(const NodeMap& remote, const NodeMap& local, const NodeMap& synced,
                        const std::set<NodeId>* selection = nullptr, bool mirror = false) {
  return plan_tree(kCtx, remote, local, synced, kRoot, selection, mirror);
}

Op rename_for(std::uint32_t id, const std::string& name, std::uint32_t of) {
  return Op::ConflictRename{nid(id), conflict_name(name, kCtx), nid(of), ConflictReason::Name};
}

struct Row {
  const char* what;
  NodeMap remote, local, synced;
  std::set<NodeId> selection;
  bool selected = false;  // whether `selection` applies
  bool mirror = false;
  std::vector<Op> want;
};

TEST(PlanTree, PerNodeRules) {
  const NodeState a = file(1, 0, "a.txt");
  const NodeState a_edited = with_version(with_content(a, "new"), 2);
  const NodeState dir = folder(1, 0, "d");
  const NodeState in_dir = file(2, 1, "f");

  const std::vector<Row> rows = {
      {"evicted with its parent", tree({dir, in_dir}), tree({dir, in_dir}), tree({dir, in_dir}), {}, true, false,
       {Op::Evict{nid(1)}}},
      {"evicted alone", tree({a}), tree({a}), tree({a}), {}, true, false, {Op::Evict{nid(1)}}},
      {"all three go to plan", tree({a}), tree({with_content(a, "l")}), tree({a}), {}, false, false,
       {Op::Upload{with_content(a, "l"), std::nullopt}}},
      {"synced only", {}, {}, tree({a}), {}, false, false, {Op::ForgetSynced{nid(1)}}},
      {"local and remote go to plan", tree({a}), tree({a}), {}, {}, false, false, {Op::MarkSynced{a}}},
      {"restore covers unchanged items and nested restores",
       {},
       tree({dir, folder(2, 1, "sub"), file(4, 1, "old"), file(3, 2, "new")}),
       tree({dir, folder(2, 1, "sub"), file(4, 1, "old")}),
       {}, false, false,
       {Op::RestoreRemote{dir}, Op::CreateRemote{file(3, 2, "new")}}},
      {"deleted on the service: one delete for the top", {}, tree({dir, in_dir}), tree({dir, in_dir}), {}, false,
       false, {Op::DeleteLocal{nid(1)}}},
      {"deleted on disk: one delete for the top", tree({dir, in_dir}), {}, tree({dir, in_dir}), {}, false, false,
       {Op::DeleteRemote{nid(1), 1}}},
      {"deleted on disk while a file inside changed on the service",
       tree({dir, with_content(in_dir, "changed"), file(3, 1, "g"), folder(5, 1, "s"), file(6, 5, "h")}),
       {},
       tree({dir, in_dir, file(3, 1, "g"), folder(5, 1, "s"), file(6, 5, "h")}),
       {}, false, false,
       {Op::CreateLocal{dir}, Op::CreateLocal{with_content(in_dir, "changed")}, Op::DeleteRemote{nid(3), 1},
        Op::DeleteRemote{nid(5), 1}}},
      {"deleted on disk after a file inside moved out: the move goes first",
       tree({dir, in_dir, file(3, 1, "g")}),
       tree({with_parent(in_dir, 0)}),
       tree({dir, in_dir, file(3, 1, "g")}),
       {}, false, false,
       {Op::MoveRemote{nid(2), kRoot, "f", 1}, Op::DeleteRemote{nid(3), 1}}},
      {"deleted on the service while a folder moved into it on disk: it comes back",
       tree({folder(3, 0, "e")}),
       tree({dir, folder(3, 1, "e")}),
       tree({dir, folder(3, 0, "e")}),
       {}, false, false,
       {Op::RestoreRemote{dir}, Op::MoveRemote{nid(3), nid(1), "e", 1}}},
      {"deleted on disk while a file moved into it on the service: it comes back around the file",
       tree({dir, file(3, 1, "g"), with_version(with_parent(file(4, 0, "e"), 1), 2)}),
       tree({file(4, 0, "e")}),
       tree({dir, file(3, 1, "g"), file(4, 0, "e")}),
       {}, false, false,
       {Op::CreateLocal{dir}, Op::DeleteRemote{nid(3), 1}, Op::MoveLocal{nid(4), nid(1), "e"}}},
      {"deleted on disk outside a mirror selection", tree({dir, in_dir}), {}, tree({dir, in_dir}), {}, true, true,
       {Op::ForgetSynced{nid(1)}, Op::ForgetSynced{nid(2)}}},
      {"deleted on disk, changed on the service, name taken on disk", tree({a_edited}),
       tree({file(3, 0, "A.txt")}), tree({a}), {}, false, false, {rename_for(3, "A.txt", 1)}},
      {"deleted on disk, changed on the service", tree({a_edited}), {}, tree({a}), {}, false, false,
       {Op::CreateLocal{a_edited}}},
      {"new on the service outside the selection", tree({a}), {}, {}, {}, true, false, {}},
      {"new on both sides under one name, different content", tree({file(1, 0, "report.txt", "r")}),
       tree({file(2, 0, "Report.txt", "l")}), {}, {}, false, false, {rename_for(2, "Report.txt", 1)}},
      {"new on the service", tree({a}), {}, {}, {}, false, false, {Op::CreateLocal{a}}},
      {"new on disk", {}, tree({a}), {}, {}, false, false, {Op::CreateRemote{a}}},
      {"new on disk where an item moves away on disk", tree({a}), tree({with_name(a, "b.txt"), file(2, 0, "a.txt")}),
       tree({a}), {}, false, false, {Op::MoveRemote{nid(1), kRoot, "b.txt", 1}}},
      {"new on disk where a remote rename is heading", tree({with_name(a, "b.txt")}),
       tree({a, file(2, 0, "b.txt")}), tree({a}), {}, false, false,
       {Op::MoveLocal{nid(1), kRoot, "b.txt"}, rename_for(2, "b.txt", 1)}},
      {"new on disk where an item is deleted on disk", tree({a}), tree({file(2, 0, "a.txt")}), tree({a}), {}, false,
       false, {Op::DeleteRemote{nid(1), 1}}},
      {"new on disk under an excluded folder's name", tree({folder(1, 0, "ex")}), tree({folder(2, 0, "ex")}), {},
       {nid(2)}, true, true, {rename_for(2, "ex", 1)}},
      {"new folders under one name are adopted", tree({folder(1, 0, "docs")}), tree({folder(2, 0, "Docs")}), {}, {},
       false, false, {Op::Adopt{folder(2, 0, "Docs"), folder(1, 0, "docs")}}},
      {"new equal files under one name are adopted", tree({file(1, 0, "a.txt", "same")}),
       tree({file(2, 0, "a.txt", "same")}), {}, {}, false, false,
       {Op::Adopt{file(2, 0, "a.txt", "same"), file(1, 0, "a.txt", "same")}}},
      {"new file against a new folder", tree({folder(1, 0, "x")}), tree({file(2, 0, "X")}), {}, {}, false, false,
       {rename_for(2, "X", 1)}},
  };
  for (const auto& row : rows) {
    const std::set<NodeId>* sel = row.selected ? &row.selection : nullptr;
    EXPECT_EQ(plan_of(row.remote, row.local, row.synced, sel, row.mirror), row.want) << row.what;
  }
}

TEST(PlanTree, UnreachableNodesDoNotCount) {
  // 1: parent missing; 2 and 3: a loop; 4: no parent; 5010 down to 10: a
  // chain whose deepest nodes hang more than 4097 links below the root.
  NodeMap side = tree({file(1, 9999, "m"), folder(2, 3, "l"), folder(3, 2, "k"), file(4, std::nullopt, "n")});
  NodeMap synced = side;
  side.insert_or_assign(nid(5010), folder(5010, 0, "top"));
  for (std::uint32_t n = 10; n < 5010; ++n) side.insert_or_assign(nid(n), folder(n, n + 1, "c"));
  synced.insert_or_assign(nid(10), side.at(nid(10)));
  auto ops = plan_of(side, {}, synced);
  std::set<NodeId> forgotten, created;
  for (const auto& op : ops) {
    if (op.is<Op::ForgetSynced>()) forgotten.insert(op.node_id());
    if (op.is<Op::CreateLocal>()) created.insert(op.node_id());
  }
  EXPECT_EQ(forgotten, (std::set<NodeId>{nid(1), nid(2), nid(3), nid(4), nid(10)}));
  // The walk from 10 gave up after 4097 ids, and all of them stay out.
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(*created.begin(), nid(4107));
  EXPECT_EQ(created.size(), 5010u - 4107u + 1u);
}

TEST(PlanTree, RootRecordNeverPlanned) {
  const NodeMap remote = tree({folder(0, std::nullopt, "root-remote")});
  const NodeMap local = tree({with_version(folder(0, std::nullopt, "root-local"), 7)});
  EXPECT_TRUE(plan_of(remote, local, {}).empty());
  EXPECT_TRUE(plan_of({}, {}, remote).empty());
  EXPECT_TRUE(plan_of({}, {}, {}).empty());
}

TEST(TreeFacts, DirtyMarksChangesAndTheirAncestorsOnly) {
  const NodeMap synced = tree({folder(1, 0, "a"), folder(2, 1, "b"), file(3, 2, "f"), file(4, 0, "g"), file(5, 0, "h")});
  const NodeMap side = tree({with_name(folder(1, 0, "a"), "moved"), folder(2, 1, "b"), with_content(file(3, 2, "f"), "new"),
                             with_name(file(4, 0, "g"), "renamed"), folder(5, 0, "h"), folder(6, 0, "new"),
                             file(7, 99, "unreachable")});
  const auto vis = visible(kRoot, side);
  EXPECT_FALSE(vis.contains(nid(7)));
  // 3 changed content (with 2 and 1 above it); 6 is new; 5 turned from a file
  // into a folder, which is no change of its own. Moves are no change.
  EXPECT_EQ(dirty(kRoot, vis, synced).ids(), (std::set<NodeId>{nid(1), nid(2), nid(3), nid(6)}));
}

TEST(TreeFacts, NameIndexKeepsTheGreatestIdPerKey) {
  const NodeMap side = tree({file(3, 0, "Report.txt"), file(5, 0, "report.TXT"), file(4, 0, "REPORT.txt")});
  const auto vis = visible(kRoot, side);
  const auto index = names(vis);
  ASSERT_EQ(index.size(), 1u);
  ASSERT_NE(index.find(key_of(kRoot, "report.txt")), nullptr);
  EXPECT_EQ(*index.find(key_of(kRoot, "report.txt")), nid(5));
  EXPECT_EQ(index.find(key_of(kRoot, "report.pdf")), nullptr);
  EXPECT_EQ(index.find(key_of(nid(3), "report.txt")), nullptr);
}

TEST(PlanTree, MovesOntoTakenNames) {
  const NodeState a = file(1, 0, "a.txt");
  const NodeState b = file(2, 0, "b.txt", "other");
  // Renamed on disk onto b's name on the service.
  EXPECT_EQ(plan_of(tree({a, b}), tree({with_name(a, "B.txt"), b}), tree({a, b})),
            (std::vector<Op>{rename_for(1, "B.txt", 2)}));
  // b is being deleted there: the move stays.
  EXPECT_EQ(plan_of(tree({a, b}), tree({with_name(a, "B.txt")}), tree({a, b})),
            (std::vector<Op>{Op::MoveRemote{nid(1), kRoot, "B.txt", 1}, Op::DeleteRemote{nid(2), 1}}));
  // b moves away on disk: the move stays.
  EXPECT_EQ(plan_of(tree({a, b}), tree({with_name(a, "B.txt"), with_name(b, "c.txt")}), tree({a, b})),
            (std::vector<Op>{Op::MoveRemote{nid(1), kRoot, "B.txt", 1}, Op::MoveRemote{nid(2), kRoot, "c.txt", 1}}));
  // A change of case only: the name is its own.
  EXPECT_EQ(plan_of(tree({a}), tree({with_name(a, "A.txt")}), tree({a})),
            (std::vector<Op>{Op::MoveRemote{nid(1), kRoot, "A.txt", 1}}));
}

TEST(PlanTree, StreamingSelectionEvictsCleanCopiesOnly) {
  const NodeState dir = folder(1, 0, "d");
  const NodeState kept = file(2, 1, "kept");
  const NodeState clean = file(3, 1, "clean");
  const NodeState edited = file(4, 1, "edited");
  const NodeState renamed = file(5, 1, "renamed");
  const NodeMap synced = tree({dir, kept, clean, edited, renamed});
  const NodeMap local = tree({dir, kept, clean, with_content(edited, "mine"), with_name(renamed, "new name")});
  const NodeMap remote = tree({dir, kept, clean, edited, renamed, file(6, 1, "remote only")});
  const std::set<NodeId> sel{nid(1), nid(2)};
  EXPECT_EQ(plan_of(remote, local, synced, &sel, false),
            (std::vector<Op>{Op::Evict{nid(3)}, Op::Upload{with_content(edited, "mine"), std::nullopt},
                             Op::MoveRemote{nid(5), nid(1), "new name", 1}}));
}

TEST(PlanTree, MirrorExclusionEvictsTheFolderAndUploadsLocalEdits) {
  const NodeState ex = folder(1, 0, "ex");
  const NodeMap synced = tree({ex, file(2, 1, "a"), file(3, 1, "b"), file(4, 1, "c")});
  const std::set<NodeId> roots{nid(1)};
  {
    const auto sel = selective::mirror_selection(kRoot, synced, synced, synced, roots);
    EXPECT_EQ(plan_of(synced, synced, synced, &sel, true), (std::vector<Op>{Op::Evict{nid(1)}}));
  }
  const NodeMap local = tree({ex, file(2, 1, "a"), with_content(file(3, 1, "b"), "edit"), file(4, 1, "c")});
  const auto sel = selective::mirror_selection(kRoot, synced, local, synced, roots);
  EXPECT_EQ(plan_of(synced, local, synced, &sel, true),
            (std::vector<Op>{Op::Evict{nid(2)}, Op::Upload{with_content(file(3, 1, "b"), "edit"), std::nullopt},
                             Op::Evict{nid(4)}}));
}

TEST(PlanTree, MirrorServiceMovesIntoAnExcludedFolder) {
  // 1 is excluded and not on disk; the service moved 2 (a file) and 3 (a
  // folder holding 4) into it.
  const NodeState ex = folder(1, 0, "ex");
  const NodeState f = file(2, 0, "f");
  const NodeState d = folder(3, 0, "d");
  const NodeState g = file(4, 3, "g");
  const NodeMap synced = tree({ex, f, d, g});
  const NodeMap remote = tree({ex, with_parent(f, 1), with_parent(d, 1), g});
  const std::set<NodeId> roots{nid(1)};
  auto run = [&](const NodeMap& local) {
    const auto sel = selective::mirror_selection(kRoot, remote, local, synced, roots);
    return plan_of(remote, local, synced, &sel, true);
  };
  // Clean items leave the disk.
  // The excluded folder is not on disk: its synced record goes.
  EXPECT_EQ(run(tree({f, d, g})), (std::vector<Op>{Op::ForgetSynced{nid(1)}, Op::Evict{nid(2)}, Op::Evict{nid(3)}}));
  // A changed file is kept as a conflicted copy; a folder with a change below
  // keeps everything but the move.
  const NodeState f_edit = with_content(f, "mine");
  const NodeState g_edit = with_content(g, "mine");
  EXPECT_EQ(run(tree({f_edit, d, g_edit})),
            (std::vector<Op>{Op::ForgetSynced{nid(1)}, Op::ConflictCopy{with_parent(f, 1), f_edit, conflict_name("f", kCtx)},
                             Op::Upload{g_edit, std::nullopt}}));
  // With the excluded folder still on disk (unchanged, so it leaves) the moves
  // stay.
  EXPECT_EQ(run(tree({ex, f_edit, d, g_edit})),
            (std::vector<Op>{Op::Evict{nid(1)}, Op::MoveLocal{nid(2), nid(1), "f"}, Op::Upload{f_edit, std::nullopt},
                             Op::MoveLocal{nid(3), nid(1), "d"}, Op::Upload{g_edit, std::nullopt}}));
}

TEST(PlanTree, MirrorNeverDownloadsIntoAnExcludedFolder) {
  // Everything is excluded; on disk the file was renamed while the service
  // got new content. The rename goes up, the content does not come down.
  const NodeState a = file(1, 0, "a.txt");
  const NodeMap synced = tree({a});
  const NodeMap remote = tree({with_version(with_content(a, "new"), 2)});
  const NodeMap local = tree({with_name(a, "b.txt")});
  const std::set<NodeId> roots{kRoot};
  const auto sel = selective::mirror_selection(kRoot, remote, local, synced, roots);
  EXPECT_EQ(plan_of(remote, local, synced, &sel, true), (std::vector<Op>{Op::MoveRemote{nid(1), kRoot, "b.txt", 2}}));
  // Once the rename is done the unchanged copy leaves the disk.
  const NodeMap moved = tree({with_name(with_version(with_content(a, "new"), 3), "b.txt")});
  const NodeMap synced_after = tree({with_version(with_name(a, "b.txt"), 3)});
  const auto sel_after = selective::mirror_selection(kRoot, moved, local, synced_after, roots);
  EXPECT_EQ(plan_of(moved, local, synced_after, &sel_after, true), (std::vector<Op>{Op::Evict{nid(1)}}));
}

TEST(PlanTree, ServiceNamesThatCannotBeOnDisk) {
  const NodeState a = file(1, 0, "a.txt");
  // New, or back after a local delete with a change, under a bad name: nothing.
  EXPECT_TRUE(plan_of(tree({with_name(a, "..")}), {}, {}).empty());
  EXPECT_TRUE(plan_of(tree({with_name(with_content(a, "n"), "x/y")}), {}, tree({a})).empty());
  // Renamed to a bad name: neither moved nor confirmed, so the local name is
  // not pushed back to the service either.
  const NodeMap remote = tree({with_name(a, std::string("a\0b", 3))});
  EXPECT_TRUE(plan_of(remote, tree({a}), tree({a})).empty());
}

// A folder the disk cannot hold keeps what lies below it off disk too, and
// a move into it is held; the plan names only the topmost unsafe items.
TEST(PlanTree, UnsafeNamesKeepTheirSubtreeOffDiskAndAreListed) {
  const NodeState bad_dir = folder(1, 0, "a\\b");
  const NodeState inside = file(2, 1, "in.txt");
  const NodeState deeper = folder(3, 1, "sub");
  const NodeState deepest = file(4, 3, "x.txt");
  const NodeState long_name = file(5, 0, std::string(256, 'n'));
  const NodeState fine = file(6, 0, "fine.txt");
  const NodeState mover = file(7, 0, "mover.txt");
  const NodeState bad_inside = file(8, 1, "..");
  const NodeMap remote = tree({bad_dir, inside, deeper, deepest, long_name, fine, with_parent(mover, 1), bad_inside});
  const NodeMap local = tree({mover});
  const NodeMap synced = tree({mover});

  std::vector<LeftOffDisk> unsafe;
  const auto ops = plan_tree(kCtx, remote, local, synced, kRoot, nullptr, false, &unsafe);
  EXPECT_EQ(ops, (std::vector<Op>{Op::CreateLocal{fine}}));
  EXPECT_EQ(unsafe, (std::vector<LeftOffDisk>{{nid(1), std::nullopt}, {nid(5), std::nullopt}}));

  // Outside the selection nothing is missing; with a local copy the item is
  // held at its old place and still listed.
  const std::set<NodeId> only_fine{nid(6)};
  plan_tree(kCtx, remote, local, synced, kRoot, &only_fine, true, &unsafe);
  EXPECT_TRUE(unsafe.empty());
  const NodeState renamed = with_name(fine, std::string(300, 'r'));
  EXPECT_TRUE(plan_tree(kCtx, tree({renamed}), tree({fine}), tree({fine}), kRoot, nullptr, false, &unsafe).empty());
  EXPECT_EQ(unsafe, (std::vector<LeftOffDisk>{{nid(6), std::nullopt}}));
}

// Service items whose names differ only in letter case: a case-sensitive
// disk holds each of them; a disk that folds case holds one, and the others
// are listed with the item that holds their name there. A local item that
// holds the name but is not on the service is joined or renamed under its
// own id, as on any disk.
TEST(PlanTree, LetterCaseTwinsOfTheService) {
  const PlanContext folding{kCtx.label, kCtx.date, true};
  const NodeState foo = file(1, 0, "Foo.txt", "one");
  const NodeState lower = file(2, 0, "foo.txt", "two");
  const NodeState upper = file(3, 0, "FOO.txt", "three");
  const NodeState upper_synced = with_content(upper, "before");
  struct Case {
    const char* what;
    const PlanContext& ctx;
    NodeMap remote, local, synced;
    std::vector<Op> want;
    std::vector<LeftOffDisk> left_off;
  };
  const std::vector<Case> cases = {
      {"new twins, case-sensitive disk", kCtx, tree({foo, lower, upper}), tree({foo}), tree({foo}),
       {Op::CreateLocal{lower}, Op::CreateLocal{upper}}, {}},
      {"new twins, folding disk", folding, tree({foo, lower, upper}), tree({foo}), tree({foo}), {},
       {{nid(2), nid(1)}, {nid(3), nid(1)}}},
      {"changed on the service after a delete on disk, case-sensitive disk", kCtx, tree({foo, upper}),
       tree({foo}), tree({foo, upper_synced}), {Op::CreateLocal{upper}}, {}},
      {"changed on the service after a delete on disk, folding disk", folding, tree({foo, upper}), tree({foo}),
       tree({foo, upper_synced}), {}, {{nid(3), nid(1)}}},
      {"unchanged after a delete on disk: deleted there too", folding, tree({foo, upper_synced}), tree({foo}),
       tree({foo, upper_synced}), {Op::DeleteRemote{nid(3), 1}}, {}},
      {"the holder is only on disk", folding, tree({lower}), tree({foo}), {},
       {rename_for(1, "Foo.txt", 2)}, {}},
      {"the holder is only on disk, case-sensitive disk", kCtx, tree({lower}), tree({foo}), {},
       {rename_for(1, "Foo.txt", 2)}, {}},
      {"the exact name is held on a case-sensitive disk", kCtx, tree({lower, file(5, 0, "Foo.txt")}),
       tree({file(4, 0, "foo.txt", "mine"), file(5, 0, "Foo.txt")}), tree({file(5, 0, "Foo.txt")}),
       {rename_for(4, "foo.txt", 5)}, {}},
  };
  for (const auto& c : cases) {
    std::vector<LeftOffDisk> left_off{{nid(99), std::nullopt}};
    EXPECT_EQ(plan_tree(c.ctx, c.remote, c.local, c.synced, kRoot, nullptr, false, &left_off), c.want) << c.what;
    EXPECT_EQ(left_off, c.left_off) << c.what;
  }
}

}  // namespace
}  // namespace drive::planner
