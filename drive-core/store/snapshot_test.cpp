/*
 * Checks what Store::snapshot reads back from a database: the partial and the full load, the order
 * of ops, imports and discards, and the refusal of malformed rows. Rows get in by two ways:
 * through Fixture::step, which hands a Staged view to a lambda, and through Raw, which runs SQL
 * directly and can so write values the staged calls would not produce. Each test builds its own
 * Fixture, so no rows carry over from one to another.
 */
#include <string>

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

TEST(Snapshot, FullAndPartialLoads) {
  Fixture f;
  Raw raw(f.path);
  // Another namespace's cursor is not picked up.
  raw.exec("INSERT INTO sync_state VALUES ('" + nid(9).to_string() + "', 44)");
  // A full load of empty tables gives trees and an index that are present but empty, which is not
  // the same as the missing ones of a partial load below.
  Snapshot empty = must(f.store.snapshot(true));
  EXPECT_EQ(empty.cursor, 0);
  ASSERT_TRUE(empty.trees && empty.index);
  EXPECT_TRUE((*empty.trees)[Tree::Remote].empty());
  EXPECT_TRUE(empty.index->empty());

  f.step(true, [](Staged& s) {
    s.set_cursor(12);
    s.upsert_node(Tree::Remote, file(1));
    s.put_entry(IndexEntry{"a", nid(1), NodeKind::File, 3, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  });
  Snapshot part = must(f.store.snapshot(false));
  EXPECT_EQ(part.cursor, 12);
  // The one step above took the generation to 1. It comes with a partial load too, as does the
  // cursor.
  EXPECT_EQ(part.generation, 1);
  EXPECT_FALSE(part.trees.has_value());
  EXPECT_FALSE(part.index.has_value());
  Snapshot full = must(f.store.snapshot(true));
  EXPECT_EQ((*full.trees)[Tree::Remote].at(nid(1)), file(1));
  EXPECT_EQ(full.index->at("a").size, 3);
}

// Synced rows equal to their remote rows are read as the remote record, once
// in memory; a row that differs keeps a record of its own.
TEST(Snapshot, SyncedRowsEqualToRemoteShareTheRecord) {
  Fixture f;
  // One version higher and otherwise equal to file(2), so the two rows of nid(2) differ in a
  // single field.
  NodeState newer = file(2);
  newer.version += 1;
  f.step(true, [&](Staged& s) {
    for (Tree t : {Tree::Remote, Tree::Synced}) {
      s.upsert_node(t, file(1));
      s.upsert_node(t, file(3));
    }
    s.upsert_node(Tree::Remote, newer);
    s.upsert_node(Tree::Synced, file(2));
  });
  Snapshot full = must(f.store.snapshot(true));
  const NodeMap& remote = (*full.trees)[Tree::Remote];
  const NodeMap& synced = (*full.trees)[Tree::Synced];
  // Nodes 1 and 3 are the same in both trees and count as shared. Node 2 is not, and the next two
  // lines check that each tree still returns its own version of it.
  EXPECT_EQ(synced.shared_with(remote), 2u);
  EXPECT_EQ(synced.at(nid(2)), file(2));
  EXPECT_EQ(remote.at(nid(2)), newer);
}

TEST(Snapshot, OrderOfOpsImportsAndDiscards) {
  Fixture f;
  Raw raw(f.path);
  // Equal created_at: ordered by id text.
  for (int n : {3, 1, 2}) {
    // The rows go in as 3, 1, 2, so that insertion order cannot pass for the expected 1, 2, 3.
    NodeId node = nid(static_cast<std::uint32_t>(n));
    std::string payload = op::write(Op::DeleteLocal{node}).value();
    raw.exec("INSERT INTO pending_ops (id, dedupe_key, kind, node_id, payload, next_attempt_at, created_at) VALUES ('" +
             oid(static_cast<std::uint32_t>(n)).to_string() + "', 'delete_local:" + node.to_string() +
             "', 'delete_local', '" + node.to_string() + "', '" + payload + "', 0, 5)");
    raw.exec("INSERT INTO discards VALUES ('" + node.to_string() + "', 5)");
    // keep is not among the columns given here, yet the loaded import must have it true.
    raw.exec("INSERT INTO imports (id, parent_id, name, source, created_at, folders) VALUES ('" +
             ImportId::from_bytes(uuid(static_cast<std::uint32_t>(n), 0x70)).to_string() + "', '" + nid(0).to_string() +
             "', 'n', 's', 5, '[\"a\",\"b\"]')");
  }
  // nid(0) carries 9 against the others' 5 and is therefore expected last, after nid(3).
  raw.exec("INSERT INTO discards VALUES ('" + nid(0).to_string() + "', 9)");
  raw.exec("INSERT INTO held_nodes VALUES ('" + nid(2).to_string() + "', 1)");
  // Ops, discards, imports and held nodes come with a partial load as well, so false is enough.
  Snapshot s = must(f.store.snapshot(false));
  ASSERT_EQ(s.ops.size(), 3u);
  EXPECT_EQ(s.ops[0].id, oid(1));
  EXPECT_EQ(s.ops[2].id, oid(3));
  EXPECT_EQ(s.ops[1].payload, Op(Op::DeleteLocal{nid(2)}));
  EXPECT_EQ(s.discards, (std::vector<NodeId>{nid(1), nid(2), nid(3), nid(0)}));
  ASSERT_EQ(s.imports.size(), 3u);
  EXPECT_EQ(s.imports[0].id, ImportId::from_bytes(uuid(1, 0x70)));
  EXPECT_EQ(s.imports[0].folders, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(s.imports[0].keep);
  EXPECT_EQ(s.held, (std::set<NodeId>{nid(2)}));
}

// Each bad row fails the whole load with the error of its first bad value.
TEST(Snapshot, BadRowsFailTheWholeLoad) {
  const std::string n1 = nid(1).to_string();
  const std::string good_payload = op::write(Op::DeleteLocal{nid(1)}).value();
  // Builds a pending_ops row of which payload, state and attempts vary. attempts goes into the SQL
  // without quotes, so it is stored as an integer and can be pushed out of range.
  auto op_row = [&](const std::string& payload, const std::string& state, const std::string& attempts) {
    return "INSERT INTO pending_ops (id, dedupe_key, kind, node_id, payload, state, attempts, next_attempt_at,"
           " created_at) VALUES ('" +
           oid(1).to_string() + "', 'k', 'delete_local', 'n', '" + payload + "', '" + state + "', " + attempts +
           ", 0, 0)";
  };
  // One statement and the error it must lead to, either from the load or, when the schema refuses
  // the row at once, from the insert itself.
  struct Case {
    std::string sql;
    ErrorKind kind;
    std::string text;  // empty: only the kind is checked
  };
  // good_payload loads by itself, so an op_row case fails through the one thing it changes: the
  // payload text, the state or the attempts. 4294967296 is 2 to the power of 32, one more than an
  // unsigned 32-bit number can hold.
  const std::vector<Case> cases = {
      {"INSERT INTO remote_nodes VALUES ('" + n1 + "', NULL, 'a', 'Folder', NULL, NULL, 1)", ErrorKind::InvalidValue,
       "invalid value: node kind Folder"},
      {"INSERT INTO local_nodes VALUES ('zz', NULL, 'a', 'file', NULL, NULL, 1)", ErrorKind::InvalidId,
       "invalid id: zz"},
      {"INSERT INTO synced_nodes VALUES ('" + n1 + "', NULL, 'a', 'file', 'abc', NULL, 1)", ErrorKind::InvalidHash,
       "invalid hash: abc"},
      // SQLite would read 'v7' as 0; the store refuses the wrong type.
      {"INSERT INTO remote_nodes VALUES ('" + n1 + "', NULL, 'a', 'file', NULL, NULL, 'v7')", ErrorKind::Database, ""},
      {"INSERT INTO remote_nodes VALUES ('" + n1 + "', NULL, x'61', 'file', NULL, NULL, 7)", ErrorKind::Database, ""},
      {"INSERT INTO local_index VALUES ('p', '" + n1 + "', 'dir', 1, 1, NULL, NULL, NULL, NULL)",
       ErrorKind::InvalidValue, "invalid value: node kind dir"},
      {op_row(good_payload + "x", "pending", "0"), ErrorKind::Serialization, ""},
      {op_row("{\"type\":\"teleport\",\"id\":\"" + n1 + "\"}", "pending", "0"), ErrorKind::Serialization, ""},
      {op_row(good_payload, "Pending", "0"), ErrorKind::Database, ""},  // refused by the CHECK
      {op_row(good_payload, "pending", "4294967296"), ErrorKind::Database, ""},
      {op_row(good_payload, "pending", "-1"), ErrorKind::Database, ""},
      {"INSERT INTO pins VALUES ('" + n1 + "', 'Pinned', 1, 1)", ErrorKind::Database, ""},  // refused by the CHECK
      {"INSERT INTO imports (id, parent_id, name, source, created_at, folders) VALUES ('" + n1 + "', '" + n1 +
           "', 'n', 's', 1, '[1]')",
       ErrorKind::Serialization, ""},
      {"INSERT INTO held_nodes VALUES ('bad', 1)", ErrorKind::InvalidId, "invalid id: bad"},
      {"DELETE FROM store_identity", ErrorKind::Database, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // A fresh database for each case, or a bad row left by one could decide the error of the next.
    Fixture f;
    Raw raw(f.path);
    auto st = raw.try_exec(c.sql);
    if (!st.ok()) {
      // A row the schema itself refuses never reaches a load.
      EXPECT_EQ(c.kind, ErrorKind::Database);
      continue;
    }
    // The load has to be a full one, since several cases put their bad value in a tree table or in
    // the index.
    auto r = f.store.snapshot(true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), c.kind) << r.error().to_string();
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().to_string(), c.text);
    }
    // The read transaction ended: the connection can still commit.
    EXPECT_EQ(raw.integer("SELECT 1"), 1);
  }
}

// White space after the JSON is accepted, whereas the trailing x in the cases above is a
// Serialization error. The row also loads with 'n' in node_id, so that column is not parsed as an
// id.
TEST(Snapshot, PayloadWithTrailingWhiteSpaceLoads) {
  Fixture f;
  const std::string payload = op::write(Op::DeleteLocal{nid(1)}).value() + " \n\t";
  Raw(f.path).exec(
      "INSERT INTO pending_ops (id, dedupe_key, kind, node_id, payload, next_attempt_at, created_at) VALUES ('" +
      oid(1).to_string() + "', 'k', 'delete_local', 'n', '" + payload + "', 0, 0)");
  EXPECT_EQ(must(f.store.snapshot(false)).ops.size(), 1u);
}

}  // namespace
}  // namespace drive
