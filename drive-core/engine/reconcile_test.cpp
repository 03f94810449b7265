// Reconciliation over a real store file: planning the stored trees into the
// queue, idempotence, payload changes, stale pins and the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;

// Every reconcile here is given this time or an offset from it, so creation times, back-off and
// pin ages can be compared exactly.
constexpr std::int64_t kNow = 1'700'000'000'000;

class Reconcile : public DriveFixture {
 protected:
  // Upserts by node id and clears nothing: passing an edited copy of b later replaces b's record
  // and leaves docs and a in the tree.
  void remote(const std::vector<NodeState>& nodes) {
    commit_elsewhere([&](Staged& s) {
      for (const auto& n : nodes) s.upsert_node(Tree::Remote, n);
    });
  }
  // A set, so operations sharing a key collapse into one. It shows which steps are planned, not
  // how many rows the queue holds.
  std::set<std::string> keys() {
    std::set<std::string> out;
    for (const auto& op : queue()) out.insert(op.dedupe_key());
    return out;
  }
  // The same time fills both time fields of the pin, so a case controls its age whichever of them
  // is read.
  void pin(const NodeId& id, PinKind kind, std::int64_t created) {
    commit_elsewhere([&](Staged& s) { s.put_pin(Pin{id, kind, created, created}); });
  }
  // Reads through a new connection, so the answer comes from the store and not from an engine's
  // view.
  bool pinned(const NodeId& id) { return must(connect().snapshot(false)).pins.count(id) != 0; }

  // Must stay above a, which takes docs.id as its parent: members are initialised in declaration
  // order.
  NodeState docs = folder_node(root(), "Docs");
  NodeState a = file_node(docs.id, "a.txt");
  NodeState b = file_node(root(), "b.txt");
};

TEST_F(Reconcile, ASecondReconcileWithNothingNewWritesNothingAndKeepsTheQueue) {
  remote({docs, a, b});
  auto eng = engine();
  EXPECT_EQ(must(eng->reconcile(kNow)), 3u);
  auto first = queue();
  ASSERT_EQ(first.size(), 3u);
  for (const auto& op : first) {
    EXPECT_TRUE(op.payload.is<Op::CreateLocal>());
    EXPECT_EQ(op.created_at, kNow);
  }
  EXPECT_EQ(eng->view(), fresh_view());

  const std::int64_t gen = generation();
  // The result counts the operations planned, not those newly written, so it is 3 again. The later
  // time must not reach the queue either: the comparison with first covers created_at, which stays
  // kNow.
  EXPECT_EQ(must(eng->reconcile(kNow + 5000)), 3u);
  EXPECT_EQ(generation(), gen);
  EXPECT_EQ(queue(), first);
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Reconcile, AChangedPayloadReplacesThePendingOperation) {
  remote({docs, a, b});
  auto eng = engine();
  must(eng->reconcile(kNow));
  // The copy keeps b's id, so the new plan has the same key as the waiting operation but another
  // payload.
  NodeState edited = b;
  edited.version = 2;
  edited.content_hash = ContentHash::of("new");
  remote({edited});
  must(eng->reconcile(kNow + 10));
  for (const auto& op : queue()) {
    if (op.node_id() != b.id) continue;
    EXPECT_EQ(op.payload, Op(Op::CreateLocal{edited}));
    EXPECT_EQ(op.created_at, kNow + 10);
    EXPECT_EQ(op.attempts, 0u);
  }
  // The loop above also passes when b has no operation at all, so the count has to show that the
  // old one was replaced rather than just removed.
  EXPECT_EQ(queue().size(), 3u);
}

TEST_F(Reconcile, OnlyPendingOperationsLeaveWhenThePlanDropsThem) {
  remote({docs, a, b});
  auto eng = engine();
  must(eng->reconcile(kNow));
  auto claimed = must(eng->claim_due(kNow, 2));
  ASSERT_EQ(claimed.size(), 2u);
  // The three operations are now in three states: one Unresolved, one InFlight and one still
  // Pending. An empty plan may remove just the last.
  must(eng->fail(claimed[0].id, "http 503", kNow));
  // Everything vanished from the service: an empty plan.
  commit_elsewhere([&](Staged& s) { s.clear_tree(Tree::Remote); });
  // Zero although two operations stay queued: they are leftovers of earlier attempts, not part of
  // this plan.
  EXPECT_EQ(must(eng->reconcile(kNow + 1)), 0u);
  auto left = queue();
  ASSERT_EQ(left.size(), 2u);
  std::set<OpId> ids{left[0].id, left[1].id};
  EXPECT_EQ(ids, (std::set<OpId>{claimed[0].id, claimed[1].id}));
  EXPECT_EQ(eng->view(), fresh_view());
}

// A failed attempt the plan has replaced by another operation of its node
// leaves, so that the new one can run; one the plan still holds stays.
TEST_F(Reconcile, AFailedOperationThePlanReplacedLeaves) {
  remote({docs, a, b});
  auto eng = engine();
  must(eng->reconcile(kNow));
  auto claimed = must(eng->claim_due(kNow, 3));
  ASSERT_EQ(claimed.size(), 3u);
  // Each operation becomes Unresolved with one attempt and is next due at kNow + 1000.
  for (const auto& op : claimed) must(eng->fail(op.id, "http 503", kNow));
  NodeState edited = b;
  edited.version = 2;
  edited.content_hash = ContentHash::of("new");
  remote({edited});
  must(eng->reconcile(kNow + 10));
  auto left = queue();
  ASSERT_EQ(left.size(), 3u);
  for (const auto& op : left) {
    if (op.node_id() == b.id) {
      EXPECT_EQ(op.payload, Op(Op::CreateLocal{edited}));
      // An unresolved operation holds back the pending ones of its node, so if the old one had
      // stayed, this one could not be claimed below.
      EXPECT_EQ(op.state, OpState::Pending);
    } else {
      EXPECT_EQ(op.state, OpState::Unresolved);
      EXPECT_EQ(op.attempts, 1u);
    }
  }
  EXPECT_EQ(must(eng->claim_due(kNow + 10, 3)).size(), 1u);  // the others wait out their back-off
  EXPECT_EQ(eng->view(), fresh_view());
}

// An upload left unresolved (its run ended before the answer came) whose
// commit the service made: the remote record carries the operation's id as
// its revision. The file was edited again meanwhile.
TEST_F(Reconcile, AnUploadWhoseCommitTheServiceMadeIsTheDevicesOwnAndNoConflict) {
  struct Case {
    const char* name;
    bool synced;      // the file was synced before (an edit), else new
    bool own_commit;  // the remote revision is the queued upload's
  };
  const Case cases[] = {
      {"an edit, its commit made", true, true},
      {"a new file, its commit made", false, true},
      {"an edit, another device's commit", true, false},
  };
  int drive = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own store file, so records and operations of the case before cannot enter
    // the plan.
    path = dir / ("drive-" + std::to_string(++drive) + ".sqlite");
    NodeState base = file_node(root(), "b.txt", 1, "v0");
    NodeState sent = base;  // the local record the upload sent
    sent.content_hash = ContentHash::of("v1");
    sent.revision_id.reset();
    sent.version = 0;
    // Three contents are in play: v0 was synced before, v1 was sent by the upload, and v2 is on
    // the disk now.
    NodeState now_local = sent;
    now_local.content_hash = ContentHash::of("v2");
    const OpId upload = OpId::generate();
    const Op payload = c.synced ? Op(Op::Upload{sent, base.revision_id}) : Op(Op::CreateRemote{sent});
    NodeState committed = base;
    committed.content_hash = sent.content_hash;
    committed.revision_id = c.own_commit ? upload.as<RevisionId>() : RevisionId::generate();
    committed.version = 2;
    commit_elsewhere([&](Staged& s) {
      if (c.synced) s.upsert_node(Tree::Synced, base);
      s.upsert_node(Tree::Local, now_local);
      s.upsert_node(Tree::Remote, committed);
      s.put_entry(file_entry("b.txt", base.id, 2));
      // Stored with put under the id chosen above, because the remote record's revision is built
      // from that same id. It starts as Unresolved with one attempt, as a failed run would leave
      // it.
      s.put(PendingOp{upload, payload, OpState::Unresolved, 1, kNow - 1000, "offline", kNow - 5000, std::nullopt,
                      false});
    });
    auto eng = engine();
    must(eng->reconcile(kNow));

    auto left = queue();
    ASSERT_EQ(left.size(), 1u);
    if (!c.own_commit) {
      // With a foreign revision, the remote v1 and the local v2 are separate edits of v0, so both
      // must be kept.
      EXPECT_TRUE(left[0].payload.is<Op::ConflictCopy>()) << left[0].payload;
      continue;
    }
    // The old operation is gone and v2 is sent on top of the committed revision. This holds for
    // the new file too: its CreateRemote is followed by an Upload, since the node now exists
    // remotely.
    EXPECT_EQ(left[0].payload, Op(Op::Upload{now_local, committed.revision_id})) << left[0].payload;
    const View view = fresh_view();
    ASSERT_NE(view.synced.find(base.id), nullptr);
    EXPECT_EQ(view.synced.find(base.id)->revision_id, committed.revision_id);
    // The synced record takes v1, the content the service has. Recording v2 here would hide the
    // edit that still has to be uploaded.
    EXPECT_EQ(view.synced.find(base.id)->content_hash, sent.content_hash);
    EXPECT_EQ(eng->view(), view);
  }
}

TEST_F(Reconcile, TheCountIsOfDistinctDedupeKeys) {
  NodeState local_dir = folder_node(root(), "Dir");
  // The copy keeps the id, so this is one node with different names on the two sides, not two
  // folders.
  NodeState remote_dir = local_dir;
  remote_dir.name = "Dir2";
  remote({remote_dir});
  commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Local, local_dir); });
  auto eng = engine();
  EXPECT_EQ(must(eng->reconcile(kNow)), 2u);  // MoveLocal and MarkSynced of one node
  EXPECT_EQ(keys().size(), 2u);
}

TEST_F(Reconcile, StalePinsAreDroppedByModeAndAge) {
  NodeState present = folder_node(root(), "present");
  remote({present});
  // One past the limit. A pin must be older than kStalePinAge to go; the case at exactly that age
  // stays.
  const std::int64_t old = kNow - engine::kStalePinAge - 1;
  struct Case {
    const char* name;
    PinKind kind;
    bool exists;
    std::int64_t created;
    // Mirror mode drops stale exclusions and streaming mode drops stale pinned and cached marks;
    // each leaves the other's kinds alone. A present node keeps its pin in both.
    bool dropped_mirror;
    bool dropped_streaming;
  };
  const Case cases[] = {
      {"old exclusion of a vanished folder", PinKind::Excluded, false, old, true, false},
      {"young exclusion", PinKind::Excluded, false, kNow - 1000, false, false},
      {"exactly the age limit", PinKind::Excluded, false, kNow - engine::kStalePinAge, false, false},
      {"exclusion of a present folder", PinKind::Excluded, true, old, false, false},
      {"old pinned mark", PinKind::Pinned, false, old, false, true},
      {"old cached mark", PinKind::Cached, false, old, false, true},
      {"cached mark of a present node", PinKind::Cached, true, old, false, false},
  };
  for (bool streaming : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (streaming ? " (streaming)" : " (mirror)"));
      const NodeId id = c.exists ? present.id : NodeId();
      pin(id, c.kind, c.created);
      auto eng = engine(streaming);
      must(eng->reconcile(kNow));
      const bool dropped = streaming ? c.dropped_streaming : c.dropped_mirror;
      EXPECT_EQ(pinned(id), !dropped);
      EXPECT_EQ(eng->view().pins.count(id) != 0, !dropped);
      EXPECT_EQ(eng->view(), fresh_view());
      // Clears a surviving pin, since the cases with a present folder share one id and would
      // otherwise meet each other's pins.
      commit_elsewhere([&](Staged& s) { s.drop_pin(id); });
    }
  }
  // The root's pin stays whatever its age and kind.
  for (PinKind kind : {PinKind::Excluded, PinKind::Pinned}) {
    pin(root(), kind, old);
    // Each kind runs in the mode that would drop it for a vanished node: Excluded in mirror,
    // Pinned in streaming.
    must(engine(kind == PinKind::Pinned)->reconcile(kNow));
    EXPECT_TRUE(pinned(root()));
    commit_elsewhere([&](Staged& s) { s.drop_pin(root()); });
  }
}

TEST_F(Reconcile, AnExcludedFolderKeepsItsContentOffTheDisk) {
  remote({docs, a, b});
  // A fresh pin on a folder that exists, so the stale-pin rule does not remove it before planning.
  pin(docs.id, PinKind::Excluded, kNow);
  auto eng = engine();
  must(eng->reconcile(kNow));
  for (const auto& op : queue()) {
    EXPECT_NE(op.node_id(), a.id);
    EXPECT_NE(op.node_id(), docs.id);
  }
  // The loop would pass on an empty queue; this also requires that b, outside the folder, is still
  // planned.
  EXPECT_EQ(keys(), (std::set<std::string>{Op(Op::CreateLocal{b}).dedupe_key()}));
}

}  // namespace
}  // namespace drive
