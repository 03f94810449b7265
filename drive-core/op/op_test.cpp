/*
 * Tests the operation type itself, without reading or writing JSON. A table with one row per kind
 * ties together the enum value, the name, the subject node and the dedupe key, and serves again to
 * check that different kinds compare unequal. A second table holds pairs that share a key but
 * differ in content, which shows that the key says which kind of work on which node, while
 * equality also covers the details. The last test covers typed access to the value held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/op/op.h"
#include "op_fixture.h"

namespace drive {
namespace {

using namespace op_testing;

// An operation with the name and subject node it must report.
struct Identity {
  Op op;
  std::string_view kind_name;
  NodeId subject;
};

// One operation of each kind in declaration order; the subject node is never
// the other id the operation carries.
std::vector<Identity> identities() {
  // Records 1 and 4 share a name but not an id, so a wrong choice of subject shows. ConflictCopy
  // takes f4 as its remote record and must answer node 4; Adopt holds the same two records with f1
  // as the local one and must answer node 1.
  const NodeState f1 = file(1, "a.txt", 5);
  const NodeState f4 = file(4, "a.txt", 2);
  return {
      {Op::CreateRemote{f1}, "create_remote", node(1)},
      {Op::CreateLocal{f1}, "create_local", node(1)},
      {Op::Upload{f1, revision(300)}, "upload", node(1)},
      {Op::Download{f1}, "download", node(1)},
      {Op::MoveRemote{node(1), node(3), "b", 1}, "move_remote", node(1)},
      {Op::MoveLocal{node(1), node(3), "b"}, "move_local", node(1)},
      {Op::DeleteRemote{node(1), 1}, "delete_remote", node(1)},
      {Op::DeleteLocal{node(1)}, "delete_local", node(1)},
      {Op::ConflictCopy{f4, f1, "a (c).txt"}, "conflict_copy", node(4)},
      {Op::MarkSynced{f1}, "mark_synced", node(1)},
      {Op::ForgetSynced{node(1)}, "forget_synced", node(1)},
      {Op::RestoreRemote{f1}, "restore_remote", node(1)},
      {Op::Adopt{f1, f4}, "adopt", node(1)},
      {Op::ConflictRename{node(1), "a (2).txt", node(4), ConflictReason::Name}, "conflict_rename", node(1)},
      {Op::Evict{node(1)}, "evict", node(1)},
  };
}

TEST(Op, KindNameSubjectNodeAndDedupeKeyPerKind) {
  const auto table = identities();
  // Has to stop the test on a mismatch, because the loop below uses the row number as an index
  // into kOpKinds.
  ASSERT_EQ(table.size(), kOpKindCount);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    SCOPED_TRACE(row.kind_name);
    // Checks the enum's numeric order, which the name table and the JSON reader table both index
    // by.
    EXPECT_EQ(static_cast<std::size_t>(row.op.kind()), i);
    EXPECT_EQ(row.op.kind(), kOpKinds[i]);
    EXPECT_EQ(row.op.kind_name(), row.kind_name);
    // Takes the name back to the kind, so both directions of the name table are covered.
    EXPECT_EQ(parse_op_kind(row.kind_name), row.op.kind());
    EXPECT_EQ(row.op.node_id(), row.subject);
    EXPECT_EQ(row.op.dedupe_key(), std::string(row.kind_name) + ":" + row.subject.to_string());
  }
  // One key written out in full, because the comparison in the loop builds its expected text the
  // same way as dedupe_key() does.
  EXPECT_EQ(table[2].op.dedupe_key(), "upload:0190a000-0000-7000-8000-000000000001");
}

// Several rows hold the very same record, for instance download and mark_synced with f1, so they
// can only differ by kind.
TEST(Op, EqualOnlyToItselfAcrossKinds) {
  const auto table = identities();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Op copy = table[i].op;
    EXPECT_EQ(copy, table[i].op);
    for (std::size_t j = 0; j < table.size(); ++j) {
      // Each pair is compared in both directions, as (i, j) and later as (j, i).
      if (j == i) continue;
      EXPECT_NE(table[i].op, table[j].op) << table[i].kind_name << " vs " << table[j].kind_name;
    }
  }
}

// The two sides of each pair are of one kind and one subject node and differ in a single member,
// possibly inside a nested record. A member left out of the comparison would make its pair equal
// and fail here.
TEST(Op, SameKeyDifferentContentIsUnequal) {
  NodeState v5 = file(1, "a.txt", 5);
  NodeState v6 = file(1, "a.txt", 6);
  NodeState renamed = file(1, "A.txt", 5);
  NodeState no_hash = v5;
  // Differs from v5 only in having no hash, which tests an unset optional against a set one.
  no_hash.content_hash.reset();
  const std::vector<std::pair<Op, Op>> pairs = {
      {Op::MarkSynced{v5}, Op::MarkSynced{v6}},
      {Op::Download{v5}, Op::Download{v6}},
      {Op::Download{v5}, Op::Download{renamed}},
      {Op::CreateRemote{v5}, Op::CreateRemote{no_hash}},
      {Op::Upload{v5, std::nullopt}, Op::Upload{v5, revision(300)}},
      {Op::Upload{v5, revision(301)}, Op::Upload{v5, revision(300)}},
      {Op::MoveRemote{node(1), std::nullopt, "b", 1}, Op::MoveRemote{node(1), node(3), "b", 1}},
      {Op::MoveRemote{node(1), node(3), "b", 1}, Op::MoveRemote{node(1), node(3), "B", 1}},
      {Op::MoveRemote{node(1), node(3), "b", 1}, Op::MoveRemote{node(1), node(3), "b", 2}},
      {Op::DeleteRemote{node(1), 1}, Op::DeleteRemote{node(1), 2}},
      {Op::ConflictCopy{v6, v5, "c"}, Op::ConflictCopy{v6, v6, "c"}},
      {Op::ConflictCopy{v6, v5, "c"}, Op::ConflictCopy{v6, v5, "d"}},
      {Op::Adopt{v5, file(4, "a.txt", 2)}, Op::Adopt{v5, file(4, "a.txt", 3)}},
      {Op::ConflictRename{node(1), "n", node(4), ConflictReason::Edit},
       Op::ConflictRename{node(1), "n", node(4), ConflictReason::Name}},
      {Op::ConflictRename{node(1), "n", node(4), ConflictReason::Edit},
       Op::ConflictRename{node(1), "n", node(5), ConflictReason::Edit}},
  };
  // The key goes in the trace, but it is shared by several pairs and so names the kind and node,
  // not the row.
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a.dedupe_key());
    EXPECT_EQ(a.dedupe_key(), b.dedupe_key());
    EXPECT_NE(a, b);
  }
  // Same record, different kinds: different keys and unequal.
  Op download = Op::Download{v5};
  // Holds the same record as the download, so the kind name alone has to keep the two keys apart.
  Op mark = Op::MarkSynced{v5};
  EXPECT_NE(download, mark);
  EXPECT_NE(download.dedupe_key(), mark.dedupe_key());
}

TEST(Op, TypedAccessAndVisit) {
  Op op = Op::Upload{file(1, "a.txt", 5), revision(300)};
  ASSERT_TRUE(op.is<Op::Upload>());
  EXPECT_FALSE(op.is<Op::Download>());
  EXPECT_EQ(op.get_if<Op::Download>(), nullptr);
  // Points into op itself and not at a copy, so the change of version below must show when the
  // value is read again.
  auto* upload = op.get_if<Op::Upload>();
  ASSERT_NE(upload, nullptr);
  upload->node.version = 9;
  // visit passes a constant reference, and decay_t strips it down to the plain type so that its
  // static kKind can be named.
  EXPECT_EQ(op.visit([](const auto& o) { return std::decay_t<decltype(o)>::kKind; }), OpKind::Upload);
  EXPECT_EQ(std::get<Op::Upload>(op.value).node.version, 9);
}

}  // namespace
}  // namespace drive
