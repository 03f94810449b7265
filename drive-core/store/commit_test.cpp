/*
 * Commits write sets to store files and checks what the tables hold afterwards, through a Raw
 * connection on the same file or a fresh snapshot. The cases cover a stale generation, rollback
 * after a failure partway, the conflict rules of the statements, and exclusions written by a
 * second connection between a snapshot and its commit. A set must carry the generation it was
 * built from; a fresh store starts at 0.
 */
#include <string>

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

TEST(Commit, FirstOfTwoSnapshotsWinsTheSecondWritesNothing) {
  Fixture f;
  Store second = Store::open(f.path, f.id).value();
  Snapshot a = must(f.store.snapshot(false));
  Snapshot b = must(second.snapshot(false));
  ASSERT_EQ(a.generation, b.generation);

  Staged sa(std::move(a));
  sa.set_cursor(1);
  must(f.store.commit(std::move(sa).into_writes()));

  // Still carries generation 0 while the file is at 1 by now, so its UPDATE matches no row.
  Staged sb(std::move(b));
  sb.set_cursor(2);
  sb.upsert_node(Tree::Remote, file(1));
  sb.enqueue(Op::DeleteLocal{nid(1)}, 0);
  auto r = second.commit(std::move(sb).into_writes());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::StoreChanged);
  EXPECT_EQ(r.error().to_string(), "store changed since it was read");

  Raw raw(f.path);
  EXPECT_EQ(raw.integer("SELECT generation FROM store_identity"), 1);
  EXPECT_EQ(raw.integer("SELECT cursor FROM sync_state"), 1);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM remote_nodes"), 0);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pending_ops"), 0);
  EXPECT_EQ(raw.text("SELECT namespace_id FROM sync_state"), f.id.namespace_id.to_string());
}

TEST(Commit, EmptySetStillMovesTheGeneration) {
  Fixture f;
  must(f.store.commit(WriteSet{{}, 0}));
  EXPECT_EQ(must(f.store.snapshot(false)).generation, 1);
}

TEST(Commit, FailureInTheMiddleLeavesNoEarlierWrite) {
  struct Case {
    const char* what;
    std::string setup;
    Write breaking;
    ErrorKind kind;
  };
  // Another id than the op staged before it but the same payload, hence the same dedupe_key: the
  // upsert's conflict clause on id does not apply and the insert itself fails.
  PendingOp clash;
  clash.id = oid(2);
  clash.payload = Op::DeleteLocal{nid(1)};
  // In the second case the time 5 ms falls on day 0, the day of the damaged row, so AddCounts
  // reads 'nope' and fails to parse it.
  const std::vector<Case> cases = {
      {"second pending op with one dedupe key", "", Write::PutOp{clash}, ErrorKind::Database},
      {"damaged day counts", "INSERT INTO sync_stats VALUES (0, 'nope')", Write::AddCounts{5, Counts{}},
       ErrorKind::Serialization},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (!c.setup.empty()) Raw(f.path).exec(c.setup);
    PendingOp first;
    first.id = oid(1);
    first.payload = Op::DeleteLocal{nid(1)};
    // Four writes to four tables succeed before the breaking one, so the rollback has something to
    // undo; SetCursor{10} after it must not run.
    WriteSet set{{Write::SetCursor{9}, Write::UpsertNode{file(3), Tree::Local}, Write::PutOp{first},
                  Write::PutPin{Pin{nid(4), PinKind::Pinned, 1, 1}}, c.breaking, Write::SetCursor{10}},
                 0};
    auto r = f.store.commit(std::move(set));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), c.kind) << r.error().to_string();
    Raw raw(f.path);
    // The increment is part of the same transaction and rolls back too, which is why the retry
    // below can use generation 0 again.
    EXPECT_EQ(raw.integer("SELECT generation FROM store_identity"), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sync_state"), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM local_nodes"), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pending_ops"), 0);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM pins"), 0);
    // The connection is usable again.
    must(f.store.commit(WriteSet{{Write::SetCursor{1}}, 0}));
  }
}

TEST(Commit, StatementSemantics) {
  Fixture f;
  // Takes the current generation before each commit, so no set in this test is refused as stale.
  auto commit = [&](std::vector<Write> w) {
    std::int64_t g = must(f.store.snapshot(false)).generation;
    must(f.store.commit(WriteSet{std::move(w), g}));
  };
  Raw raw(f.path);

  // Remote rows never go back to an older version; local rows always replace.
  commit({Write::UpsertNode{file(1, std::nullopt, 5), Tree::Remote},
          Write::UpsertNode{file(1, std::nullopt, 4, "old"), Tree::Remote},
          Write::UpsertNode{file(1, std::nullopt, 5), Tree::Local},
          Write::UpsertNode{file(1, std::nullopt, 4), Tree::Local}});
  EXPECT_EQ(raw.integer("SELECT version FROM remote_nodes"), 5);
  EXPECT_EQ(raw.integer("SELECT version FROM local_nodes"), 4);
  // Same version 5 as the stored row: the comparison is >=, so it still replaces.
  NodeState replaced = file(1, 7, 5, "new");
  commit({Write::UpsertNode{replaced, Tree::Remote}});
  EXPECT_EQ(raw.text("SELECT content_hash FROM remote_nodes"), replaced.content_hash->to_hex());
  EXPECT_EQ(raw.text("SELECT parent_id FROM remote_nodes"), nid(7).to_string());

  commit({Write::UpsertNode{file(2, std::nullopt, 8), Tree::Synced},
          Write::DeleteNodeIfNotNewer{nid(2), 7, Tree::Synced},
          Write::UpsertNode{file(3, std::nullopt, 7), Tree::Synced},
          Write::DeleteNodeIfNotNewer{nid(3), 7, Tree::Synced}});
  // With limit 7, the row at 8 stays and the one at 7 goes; group_concat giving just 8 also shows
  // that one row is left.
  EXPECT_EQ(raw.text("SELECT group_concat(version) FROM synced_nodes"), "8");
  commit({Write::ClearTree{Tree::Synced}, Write::DeleteNode{Tree::Remote, nid(1)}});
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM synced_nodes") + raw.integer("SELECT COUNT(*) FROM remote_nodes"), 0);

  // Day counts add up within one set; day boundaries in ms.
  commit({Write::AddCounts{86'399'999, Counts{1, 0, 0, 0, 0}}, Write::AddCounts{0, Counts{2, 0, 0, 0, 1}},
          Write::AddCounts{86'400'000, Counts{0, 4, 0, 0, 0}}, Write::AddCounts{-1, Counts{0, 0, 9, 0, 0}}});
  // 86'399'999 and 0 both fall on day 0, giving 1 + 2 = 3 upload bytes. 86'400'000 opens day 1,
  // and -1 belongs to day -1 because day_of rounds down.
  EXPECT_EQ(raw.text("SELECT counts FROM sync_stats WHERE day = 0"),
            "{\"uploadBytes\":3,\"downloadBytes\":0,\"uploadFiles\":0,\"downloadFiles\":0,\"conflicts\":1}");
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sync_stats WHERE day IN (-1, 1)"), 2);

  // An existing pin keeps kind and created_at, takes the later used_at.
  commit({Write::PutPin{Pin{nid(5), PinKind::Pinned, 10, 20}}});
  commit({Write::PutPin{Pin{nid(5), PinKind::Cached, 1, 15}}});
  EXPECT_EQ(raw.text("SELECT kind || ' ' || created_at || ' ' || used_at FROM pins"), "pinned 10 20");
  commit({Write::PutPin{Pin{nid(5), PinKind::Cached, 1, 30}}});
  EXPECT_EQ(raw.integer("SELECT used_at FROM pins"), 30);

  // A second PutOp of one id keeps key, kind, node and created_at.
  PendingOp op;
  op.id = oid(1);
  op.payload = Op::DeleteLocal{nid(6)};
  op.created_at = 100;
  commit({Write::PutOp{op}});
  EXPECT_EQ(raw.text("SELECT dedupe_key || ' ' || kind || ' ' || node_id FROM pending_ops"),
            "delete_local:" + nid(6).to_string() + " delete_local " + nid(6).to_string());
  // The new payload would give another key and node, yet the row keeps those of the first insert;
  // the payload text, state, attempts and error do follow.
  op.payload = Op::Evict{nid(8)};
  op.state = OpState::Unresolved;
  op.attempts = 3;
  op.last_error = "e";
  op.created_at = 999;
  commit({Write::PutOp{op}});
  EXPECT_EQ(raw.text("SELECT dedupe_key || ' ' || created_at || ' ' || state || ' ' || attempts || ' ' || last_error"
                     " FROM pending_ops"),
            "delete_local:" + nid(6).to_string() + " 100 unresolved 3 e");
  EXPECT_EQ(raw.text("SELECT payload FROM pending_ops"), op::write(op.payload).value());

  IndexEntry e{"a/b", nid(9), NodeKind::Folder, 1, -5, 77, ContentHash::of("c"), nid(3), "name"};
  commit({Write::PutEntry{e}});
  // Cleared fields must overwrite the stored ones; if the upsert skipped them, inode would read
  // back as 77.
  e.inode.reset();
  e.conflict_of.reset();
  commit({Write::PutEntry{e}});
  EXPECT_EQ(must(f.store.load_index()).at("a/b"), e);
  // No import was stored in this test, so this also shows that deleting a missing row is no error.
  commit({Write::DeleteEntry{"a/b"}, Write::DeleteOp{oid(1)}, Write::DeleteImport{ImportId::from_bytes(uuid(1))}});
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM local_index") + raw.integer("SELECT COUNT(*) FROM pending_ops"), 0);
}

// A pin the engine saw as pinned was turned into an exclusion by a desktop
// connection before the engine's commit: the exclusion survives.
TEST(Commit, DropPinKeepsAnExclusionWrittenMeanwhile) {
  Fixture f;
  must(f.store.intend(Intent::Pin{nid(1), PinKind::Pinned}, 10));
  must(f.store.intend(Intent::Pin{nid(2), PinKind::Pinned}, 10));
  // Sees both nodes as pinned. The intents before it and set_exclusions after it leave the
  // generation alone, so the later commit is not stale.
  Snapshot snap = must(f.store.snapshot(false));
  {
    Store desktop = Store::open(f.path, f.id).value();
    ASSERT_EQ(must(desktop.set_exclusions({nid(1)}, 20)), std::vector<NodeId>{nid(1)});
  }
  Staged s(std::move(snap));
  // The delete asks for the kind 'pinned': node 1 is excluded by now and stays, node 2 still
  // matches and goes.
  s.drop_pin(nid(1));
  s.drop_pin(nid(2));
  must(f.store.commit(std::move(s).into_writes()));
  Pins pins = must(f.store.snapshot(false)).pins;
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins.at(nid(1)).kind, PinKind::Excluded);
}

// An exclusion written by another connection between the engine's snapshot
// and its commit does not make the commit stale, survives it, and is in the
// next snapshot.
TEST(Commit, ExclusionFromAnotherConnectionSurvivesTheEngineCommit) {
  Fixture f;
  f.step(true, [](Staged& s) {
    s.upsert_node(Tree::Remote, folder(1, 0));
    s.put_pin(Pin{nid(1), PinKind::Cached, 1, 1});
  });
  auto r = f.store.transaction(true, [&](Staged& s) -> Status {
    Store desktop = Store::open(f.path, f.id).value();
    DRIVE_TRY(desktop.set_exclusions({nid(1)}, 50));
    s.put_pin(Pin{nid(1), PinKind::Cached, 1, 60});
    s.upsert_node(Tree::Remote, folder(2, 0));
    return {};
  });
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  Snapshot next = must(f.store.snapshot(true));
  EXPECT_EQ(next.pins.at(nid(1)).kind, PinKind::Excluded);
  // The exclusion left used_at at 1, and the staged pin raised it to MAX(1, 60) without touching
  // the kind.
  EXPECT_EQ(next.pins.at(nid(1)).used_at, 60);
  EXPECT_EQ((*next.trees)[Tree::Remote].size(), 2u);
  // One for f.step and one for the transaction; set_exclusions adds none.
  EXPECT_EQ(next.generation, 2);
}

}  // namespace
}  // namespace drive
