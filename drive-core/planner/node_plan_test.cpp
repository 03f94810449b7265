/*
 * Checks the planner's decisions as a table: each row gives the synced, local and remote records
 * of one node and the exact operations expected. The records are derived from one synced file and
 * one synced folder by changing a name, parent, content, version or revision, so a row differs
 * from the base only in what it is about. A separate test calls conflict directly and spells out
 * the name of the copy.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drive/planner/names.h"
#include "drive/planner/node_plan.h"
#include "plan_fixture.h"

namespace drive::planner {
namespace {

using namespace drive::testing;
using Rec = std::optional<NodeState>;

// The records stand in the order of plan's parameters: synced, local, remote. An empty one means
// the node does not exist on that side, or was never synced.
struct Row {
  const char* what;
  Rec s, l, r;
  std::vector<Op> want;
};

// The synced state of one file and one folder, as both sides had it.
const NodeState kFile = with_revision(file(1, 0, "a.txt", "v1"), rev(101));
const NodeState kDir = folder(2, 0, "dir");

// Takes the local record first, although ConflictCopy stores the remote one first. The name comes
// from conflict_name itself, so the rows check which records are paired, not how the name is
// spelled.
Op copy_of(const NodeState& l, const NodeState& r) { return Op::ConflictCopy{r, l, conflict_name(l.name, kCtx)}; }

// The three groups of rows follow plan's dispatch: no synced record, a synced record with a side
// absent, and all three present.
TEST(Plan, EveryCombinationOfRecords) {
  // Keeps revision 101 from the base. The upload row without a synced revision still expects none,
  // which shows that the revision is taken from the synced record and not from the local one.
  const NodeState edited_l = with_content(kFile, "local");
  // The new version 2 has to reappear in the MoveRemote of the row that also renames the file on
  // disk, since that operation carries the remote version.
  const NodeState edited_r = with_revision(with_version(with_content(kFile, "remote"), 2), rev(102));
  const NodeState renamed_l = with_name(kFile, "b.txt");
  // Same content under a new name: when the file is gone on disk, the rename does not save it, and
  // the delete carries version 2.
  const NodeState renamed_r = with_version(with_name(kFile, "c.txt"), 2);
  const NodeState moved_r = with_version(with_parent(kFile, 9), 2);

  // Expected operations are ordered, with the place step before the content step. In the NUL row
  // the remote record differs from the synced one, yet nothing is planned: a MarkSynced would
  // record the impossible name, and the next plan would take the unchanged local name for a move.
  // An edit under a name with a slash is still downloaded, because only the move is held back. The
  // NUL name needs its explicit length of 3, or it would end after "x".
  const std::vector<Row> rows = {
      // Never synced.
      {"nothing anywhere", {}, {}, {}, {}},
      {"only on the service", {}, {}, kFile, {Op::CreateLocal{kFile}}},
      {"only on disk", {}, kFile, {}, {Op::CreateRemote{kFile}}},
      {"two folders, different names", {}, kDir, with_name(kDir, "Dir2"),
       {Op::MoveLocal{kDir.id, kDir.parent_id, "Dir2"}, Op::MarkSynced{with_name(kDir, "Dir2")}}},
      {"two folders whatever their hashes", {}, with_content(kDir, "h"), kDir, {Op::MarkSynced{kDir}}},
      {"equal files, same place", {}, with_revision(kFile, std::nullopt), kFile, {Op::MarkSynced{kFile}}},
      {"equal files, other parent", {}, kFile, moved_r,
       {Op::MoveLocal{kFile.id, nid(9), "a.txt"}, Op::MarkSynced{moved_r}}},
      {"folder against file", {}, kFile, with_content(with_name(kDir, "a.txt"), "x"),
       {copy_of(kFile, with_content(with_name(kDir, "a.txt"), "x"))}},
      {"files with different hashes", {}, edited_l, edited_r, {copy_of(edited_l, edited_r)}},

      // Synced and one side.
      {"gone on both sides", kFile, {}, {}, {Op::ForgetSynced{kFile.id}}},
      {"gone on the service, renamed on disk", kFile, renamed_l, {}, {Op::DeleteLocal{kFile.id}}},
      {"gone on the service, edited on disk", kFile, edited_l, {}, {Op::RestoreRemote{edited_l}}},
      {"gone on disk, renamed on the service", kFile, {}, renamed_r, {Op::DeleteRemote{kFile.id, 2}}},
      {"gone on disk, edited on the service", kFile, {}, edited_r, {Op::CreateLocal{edited_r}}},

      // All three.
      {"all equal", kFile, kFile, kFile, {}},
      {"new revision, same hash", kFile, kFile, with_revision(with_version(kFile, 3), rev(103)),
       {Op::MarkSynced{with_revision(with_version(kFile, 3), rev(103))}}},
      {"both moved to the same place", kFile, with_name(kFile, "c.txt"), renamed_r, {Op::MarkSynced{renamed_r}}},
      {"both moved, different names", kFile, renamed_l, renamed_r, {Op::MoveLocal{kFile.id, kFile.parent_id, "c.txt"}}},
      {"moved on disk", kFile, renamed_l, with_version(kFile, 4),
       {Op::MoveRemote{kFile.id, kFile.parent_id, "b.txt", 4}}},
      {"case counts as a move", kFile, with_name(kFile, "A.txt"), kFile,
       {Op::MoveRemote{kFile.id, kFile.parent_id, "A.txt", 1}}},
      {"moved on the service", kFile, kFile, moved_r, {Op::MoveLocal{kFile.id, nid(9), "a.txt"}}},
      {"edited on disk", kFile, edited_l, kFile, {Op::Upload{edited_l, rev(101)}}},
      {"edited on disk, synced without revision", with_revision(kFile, std::nullopt), edited_l, kFile,
       {Op::Upload{edited_l, std::nullopt}}},
      {"edited on the service", kFile, kFile, edited_r, {Op::Download{edited_r}}},
      {"same edit on both sides", kFile, with_content(kFile, "same"), with_content(with_version(kFile, 2), "same"),
       {Op::MarkSynced{with_content(with_version(kFile, 2), "same")}}},
      {"different edits", kFile, edited_l, edited_r, {copy_of(edited_l, edited_r)}},
      {"renamed on the service, edited on disk", kFile, edited_l, renamed_r,
       {Op::MoveLocal{kFile.id, kFile.parent_id, "c.txt"}, Op::Upload{edited_l, rev(101)}}},
      {"moved apart and edited apart", kFile, with_name(edited_l, "b.txt"), with_name(edited_r, "c.txt"),
       {Op::MoveLocal{kFile.id, kFile.parent_id, "c.txt"}, copy_of(with_name(edited_l, "b.txt"), with_name(edited_r, "c.txt"))}},
      {"moved on disk, edited on the service", kFile, renamed_l, edited_r,
       {Op::MoveRemote{kFile.id, kFile.parent_id, "b.txt", 2}, Op::Download{edited_r}}},

      // Names from the service that cannot be a path component never reach
      // the disk, and the node is not confirmed meanwhile.
      {"new on the service as ..", {}, {}, with_name(kFile, ".."), {}},
      {"new on the service with a slash", {}, {}, with_name(kFile, "a/b"), {}},
      {"folders, remote name .", {}, kDir, with_name(kDir, "."), {}},
      {"gone on disk, edited on the service under an empty name", kFile, {}, with_name(edited_r, ""), {}},
      {"renamed on the service to a NUL name", kFile, kFile, with_name(kFile, std::string("x\0y", 3)), {}},
      {"renamed to a slash name and edited", kFile, kFile, with_name(edited_r, "x/y"),
       {Op::Download{with_name(edited_r, "x/y")}}},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all wrong rows by their
  // description.
  for (const auto& row : rows) {
    EXPECT_EQ(plan(kCtx, row.s, row.l, row.r), row.want) << row.what;
  }
}

// The two sides differ in name as well as content, so a copy named after the remote a.txt would be
// noticed.
TEST(Plan, ConflictKeepsTheLocalNameForTheCopy) {
  const NodeState l = with_name(with_content(kFile, "mine"), "Report.txt");
  const NodeState r = with_content(kFile, "theirs");
  const Op op = conflict(kCtx, l, r);
  const auto* copy = op.get_if<Op::ConflictCopy>();
  // A fatal check, because the lines below dereference the pointer, which is null if conflict
  // returned another kind of operation.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->conflict_name, "Report (conflicted copy, Laptop, 2026-03-05).txt");
  // Both records have the same type, so swapping them would compile; these two checks catch it.
  EXPECT_EQ(copy->local, l);
  EXPECT_EQ(copy->remote, r);
}

}  // namespace
}  // namespace drive::planner
