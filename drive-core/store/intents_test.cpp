/*
 * Runs intents, exclusions and the queries has_synced_items and has_unsynced_changes against a
 * fixture store, and reads the outcome back through load_pins, exclusions, snapshot or a second
 * raw connection to the same file. The times passed in are small fixed numbers, so a timestamp in
 * an expected value shows which call wrote it. The exclusion tests share one remote tree built in
 * SetUp; the two query tests fill the trees themselves through the fixture's step.
 */
#include <string>

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

NodeId root_id(const Fixture& f) { return root_of(f.id.namespace_id); }

// Uses at(), which throws when the node has no pin, so call it only where a pin must exist.
// Absence is checked through count or size instead.
Pin pin_of(Store& s, const NodeId& id) { return must(s.load_pins()).at(id); }

TEST(Intents, PinStateMachine) {
  Fixture f;
  Store& s = f.store;
  must(s.intend(Intent::Pin{nid(1), PinKind::Cached}, 10));
  EXPECT_EQ(pin_of(s, nid(1)), (Pin{nid(1), PinKind::Cached, 10, 10}));
  must(s.intend(Intent::Pin{nid(1), PinKind::Pinned}, 20));
  EXPECT_EQ(pin_of(s, nid(1)), (Pin{nid(1), PinKind::Pinned, 10, 20}));
  // A Cached intent does not weaken a Pinned pin: the kind stays, created_at stays 10, and only
  // used_at moves from 20 to 30.
  must(s.intend(Intent::Pin{nid(1), PinKind::Cached}, 30));
  EXPECT_EQ(pin_of(s, nid(1)), (Pin{nid(1), PinKind::Pinned, 10, 30}));
  must(s.intend(Intent::Touch{nid(1)}, 40));
  // Touching a node without a pin succeeds but creates none, so the size below is still 1.
  must(s.intend(Intent::Touch{nid(9)}, 40));
  EXPECT_EQ(pin_of(s, nid(1)).used_at, 40);
  EXPECT_EQ(must(s.load_pins()).size(), 1u);

  must(s.intend(Intent::Pin{nid(2), PinKind::Cached}, 50));
  must(s.intend(Intent::Unpin{nid(2)}, 60));  // cached: unchanged
  EXPECT_EQ(must(s.load_pins()).size(), 2u);
  must(s.intend(Intent::Unpin{nid(1)}, 60));
  EXPECT_EQ(must(s.load_pins()).count(nid(1)), 0u);
  must(s.intend(Intent::Pin{nid(3), PinKind::Pinned}, 1));
  must(s.intend(Intent::Pin{nid(4), PinKind::Pinned}, 1));
  // Removes the Pinned entries 3 and 4 and leaves the Cached entry 2, the same rule that Unpin
  // follows for a single node.
  must(s.intend(Intent::UnpinAll{}, 70));
  EXPECT_EQ(must(s.load_pins()).size(), 1u);
  // Intents never move the generation.
  EXPECT_EQ(must(s.snapshot(false)).generation, 0);
}

TEST(Intents, ImportsDiscardsAndHolds) {
  Fixture f;
  Store& s = f.store;
  Import im{ImportId::from_bytes(uuid(1, 0x70)), nid(0), "photos", "/home/u/p", 5, {"a", "b/c"}, false, true};
  must(s.intend(Intent::Import{im}, 999));
  // A repeated import id is an error, whereas the repeated Discard below is accepted.
  auto dup = s.intend(Intent::Import{im}, 999);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().kind(), ErrorKind::Database);
  must(s.intend(Intent::Discard{nid(1)}, 10));
  must(s.intend(Intent::Discard{nid(1)}, 20));
  must(s.intend(Intent::Hold{nid(2)}, 10));
  must(s.intend(Intent::Hold{nid(3)}, 10));
  must(s.intend(Intent::Unhold{nid(3)}, 10));
  Snapshot snap = must(s.snapshot(false));
  ASSERT_EQ(snap.imports.size(), 1u);
  EXPECT_EQ(snap.imports[0], im);
  EXPECT_EQ(snap.discards, std::vector<NodeId>{nid(1)});
  // The second Discard at 20 neither adds a row nor refreshes the first one, so the time stays 10.
  EXPECT_EQ(Raw(f.path).integer("SELECT created_at FROM discards"), 10);
  EXPECT_EQ(snap.held, std::set<NodeId>{nid(2)});
  EXPECT_EQ(Raw(f.path).text("SELECT folders FROM imports"), "[\"a\",\"b/c\"]");
}

// Folder 2 lies inside folder 1 so that a request naming both has a redundant part, and file 4 is
// there to show that non-folders are dropped.
class Exclusions : public ::testing::Test {
 protected:
  void SetUp() override {
    // root 0 / a(1) / b(2) ; root / c(3) ; root / file 4
    f.step(true, [&](Staged& s) {
      // folder(0) only supplies the shape. The id is replaced by the one derived from the
      // namespace, and the top-level children below point to that id instead of nid(0).
      NodeState root = folder(0);
      root.id = root_id(f);
      s.upsert_node(Tree::Remote, root);
      for (std::uint32_t n : {1u, 3u}) {
        NodeState d = folder(n);
        d.parent_id = root_id(f);
        s.upsert_node(Tree::Remote, d);
      }
      s.upsert_node(Tree::Remote, folder(2, 1));
      NodeState fl = file(4);
      fl.parent_id = root_id(f);
      s.upsert_node(Tree::Remote, fl);
    });
  }
  Fixture f;
};

TEST_F(Exclusions, SetCleansTheRequestAndIsIdempotent) {
  // Six requested ids shrink to two: the second 1 is a duplicate, 2 is already covered by its
  // parent 1, 4 is a file, and the root is not accepted. The unknown id 50 is kept.
  auto stored = f.store.set_exclusions({nid(2), nid(1), nid(4), nid(50), nid(1), root_id(f)}, 10);
  ASSERT_TRUE(stored.ok()) << stored.error().to_string();
  EXPECT_EQ(*stored, (std::vector<NodeId>{nid(1), nid(50)}));
  // Storing the same set again at 20 keeps the existing entries, as the created_at of 10 shows.
  EXPECT_EQ(must(f.store.set_exclusions({nid(1), nid(50)}, 20)), (std::vector<NodeId>{nid(1), nid(50)}));
  EXPECT_EQ(pin_of(f.store, nid(1)).created_at, 10);

  auto listed = must(f.store.exclusions());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, nid(1));
  EXPECT_EQ(listed[0].name, "d1");
  // Node 50 is in no tree, so it is listed without a name.
  EXPECT_EQ(listed[1].name, std::nullopt);

  EXPECT_TRUE(must(f.store.set_exclusions({}, 30)).empty());
  EXPECT_TRUE(must(f.store.load_pins()).empty());
}

TEST_F(Exclusions, ExcludeEverythingKeepsTheRootThroughLaterChanges) {
  must(f.store.intend(Intent::Pin{nid(3), PinKind::Pinned}, 1));
  must(f.store.set_exclusions({nid(1), nid(3)}, 10));
  // Excluding a Pinned node turns its one pin into an Excluded one: created_at becomes 10 while
  // used_at keeps its old 1.
  EXPECT_EQ(pin_of(f.store, nid(3)), (Pin{nid(3), PinKind::Excluded, 10, 1}));
  must(f.store.exclude_everything(20));
  Pins pins = must(f.store.load_pins());
  EXPECT_EQ(pins.size(), 3u);
  EXPECT_EQ(pins.at(root_id(f)).kind, PinKind::Excluded);
  auto listed = must(f.store.exclusions());
  ASSERT_EQ(listed.size(), 2u);  // never the root
  // An empty request drops the exclusions of 1 and 3, but the root's exclusion survives it and is
  // returned.
  EXPECT_EQ(must(f.store.set_exclusions({}, 30)), std::vector<NodeId>{root_id(f)});
  EXPECT_EQ(must(f.store.load_pins()).size(), 1u);
}

// Another connection writes while the exclusion change is under way: the
// change waits for it instead of failing at its first write.
TEST_F(Exclusions, WaitsForAWriterOfAnotherConnection) {
  Raw other(f.path);
  // IMMEDIATE takes SQLite's write lock at once, so the lock is already held before set_exclusions
  // starts.
  other.exec("BEGIN IMMEDIATE");
  other.exec("UPDATE sync_stats_state SET last_full_sync = 5 WHERE singleton = 1");
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  auto stored = f.store.set_exclusions({nid(1)}, 10);
  // Join before the assertion: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  writer.join();
  ASSERT_TRUE(stored.ok()) << stored.error().to_string();
  EXPECT_EQ(pin_of(f.store, nid(1)).kind, PinKind::Excluded);
}

TEST(Intents, HasSyncedItems) {
  Fixture f;
  EXPECT_FALSE(must(f.store.has_synced_items()));
  NodeState root = file(9);
  root.kind = NodeKind::Folder;
  f.step(true, [&](Staged& s) { s.upsert_node(Tree::Synced, root); });
  EXPECT_FALSE(must(f.store.has_synced_items()));  // the root alone
  f.step(true, [&](Staged& s) { s.upsert_node(Tree::Synced, file(1, 9)); });
  EXPECT_TRUE(must(f.store.has_synced_items()));
}

TEST(Intents, HasUnsyncedChanges) {
  Fixture f;
  EXPECT_FALSE(must(f.store.has_unsynced_changes()));
  NodeState n = file(1);
  f.step(true, [&](Staged& s) {
    s.upsert_node(Tree::Local, n);
    s.upsert_node(Tree::Synced, n);
    // A node that is only in the remote tree is no local change, and neither are the Discard and
    // Pin intents below.
    s.upsert_node(Tree::Remote, file(7));
  });
  must(f.store.intend(Intent::Discard{nid(1)}, 1));
  must(f.store.intend(Intent::Pin{nid(1), PinKind::Pinned}, 1));
  EXPECT_FALSE(must(f.store.has_unsynced_changes()));

  struct Case {
    const char* what;
    std::function<void(Staged&)> change;
  };
  // Covers a missing hash against a present one. In SQL a plain <> with NULL yields NULL, so such
  // a comparison would miss this difference.
  NodeState no_hash = n;
  no_hash.content_hash.reset();
  const std::vector<Case> cases = {
      {"deleted locally", [&](Staged& s) { s.delete_node(Tree::Local, nid(1)); }},
      {"new local node", [&](Staged& s) { s.upsert_node(Tree::Local, file(2)); }},
      {"hash from null to a value", [&](Staged& s) { s.upsert_node(Tree::Synced, no_hash); }},
      {"queued op", [&](Staged& s) { s.enqueue(Op::Evict{nid(1)}, 0); }},
  };
  // Each case gets a new fixture in which node 1 is equal in the local and synced trees, so its
  // single change alone must turn the answer to true.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture g;
    g.step(true, [&](Staged& s) {
      s.upsert_node(Tree::Local, n);
      s.upsert_node(Tree::Synced, n);
      c.change(s);
    });
    EXPECT_TRUE(must(g.store.has_unsynced_changes()));
  }
  Fixture h;
  Import im{ImportId::from_bytes(uuid(1, 0x70)), nid(0), "n", "s", 1, {}, true, false};
  // An import counts by itself, with no nodes and no queued operations.
  must(h.store.intend(Intent::Import{im}, 1));
  EXPECT_TRUE(must(h.store.has_unsynced_changes()));
}

}  // namespace
}  // namespace drive
