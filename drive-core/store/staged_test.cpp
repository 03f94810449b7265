/*
 * Checks the in-memory view of Staged against the list of writes it gathers, since a change to a
 * loaded part goes to both. The tests before the last build a view from a Snapshot made by hand
 * and look at it and at writes() without a database. The last one commits random changes through a
 * Fixture and loads them again, which sets the view's rules against those of the tables.
 */
#include <random>
#include <string>
#include <vector>

#include "drive/core/time.h"
#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

// A default Snapshot has neither trees nor index; here both are present and empty, so that changes
// show in the view too.
Staged full_view() {
  Snapshot s;
  s.trees = Trees{};
  s.index = Index{};
  return Staged(std::move(s));
}

// Five upserts give five writes, though version 4 does not replace 5 in Remote. An equal version
// does replace, and Local takes a lower one without comparing.
TEST(Staged, RemoteUpsertKeepsNewerVersionButStillStages) {
  Staged s = full_view();
  s.upsert_node(Tree::Remote, file(1, std::nullopt, 5));
  s.upsert_node(Tree::Remote, file(1, std::nullopt, 4, "old"));
  EXPECT_EQ((*s.trees)[Tree::Remote].at(nid(1)).version, 5);
  NodeState same = file(1, std::nullopt, 5, "same version");
  s.upsert_node(Tree::Remote, same);
  EXPECT_EQ((*s.trees)[Tree::Remote].at(nid(1)), same);
  s.upsert_node(Tree::Local, file(1, std::nullopt, 5));
  s.upsert_node(Tree::Local, file(1, std::nullopt, 4));
  EXPECT_EQ((*s.trees)[Tree::Local].at(nid(1)).version, 4);
  EXPECT_EQ(s.writes().size(), 5u);

  // Local holds version 4 by now, so a delete up to 3 leaves the node and one up to 4 removes it.
  // Both are staged, which takes the count from 5 to 7.
  s.delete_node_if_not_newer(Tree::Local, nid(1), 3);
  EXPECT_EQ((*s.trees)[Tree::Local].count(nid(1)), 1u);
  s.delete_node_if_not_newer(Tree::Local, nid(1), 4);
  EXPECT_EQ((*s.trees)[Tree::Local].count(nid(1)), 0u);
  EXPECT_EQ(s.writes().size(), 7u);
}

TEST(Staged, ReplaceTreeStagesOnlyDifferences) {
  Snapshot snap;
  snap.trees = Trees{};
  // Filled in before the view exists, so these nodes are its starting state and not staged writes.
  for (std::uint32_t n : {1u, 2u, 3u}) (*snap.trees)[Tree::Synced].emplace(nid(n), file(n));
  snap.index = Index{};
  Staged s(std::move(snap));
  EXPECT_EQ(s.replace_tree(Tree::Synced, {file(1), file(2), file(3)}).value(), 0u);
  EXPECT_TRUE(s.writes().empty());

  NodeState changed = file(2, std::nullopt, 2);
  // Against 1, 2, 3 this list adds 4, changes 2, keeps 1 and lacks 3, which makes three writes.
  // Upserts follow the order of the list and deletes come after them.
  auto count = s.replace_tree(Tree::Synced, {file(4), changed, file(1)});
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(s.writes(),
            (std::vector<Write>{Write::UpsertNode{file(4), Tree::Synced}, Write::UpsertNode{changed, Tree::Synced},
                                Write::DeleteNode{Tree::Synced, nid(3)}}));
  EXPECT_EQ((*s.trees)[Tree::Synced].size(), 3u);
}

TEST(Staged, ViewWithoutFullRefusesTreeAndIndexReadsButStagesWrites) {
  Staged s{Snapshot{}};
  // Even an empty list is refused, because the check comes before the list is looked at.
  auto r = s.replace_tree(Tree::Remote, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "invalid value: trees are not loaded in this scope");
  auto i = s.index();
  ASSERT_FALSE(i.ok());
  EXPECT_EQ(i.error().to_string(), "invalid value: index is not loaded in this scope");
  s.put_entry(IndexEntry{"p", nid(1), NodeKind::File, 0, 0, {}, {}, {}, {}});
  s.upsert_node(Tree::Remote, file(1));
  EXPECT_EQ(s.writes().size(), 2u);
}

// What is taken out is what was staged so far; the view then stages as one
// loaded without the trees, and a second take is refused.
TEST(Staged, TakenTreesAndIndexLeaveAViewThatOnlyStages) {
  Staged s = full_view();
  s.upsert_node(Tree::Synced, file(1));
  s.put_entry(IndexEntry{"p", nid(1), NodeKind::File, 0, 0, {}, {}, {}, {}});
  auto taken = s.take_trees_and_index();
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(taken->first[Tree::Synced].at(nid(1)), file(1));
  EXPECT_EQ(taken->second.count("p"), 1u);
  EXPECT_FALSE(s.trees.has_value());
  EXPECT_FALSE(s.has_index());

  // The two writes staged before the take stay in the view, so these two make four.
  s.upsert_node(Tree::Remote, file(2));
  s.delete_entry("p");
  EXPECT_EQ(s.writes().size(), 4u);
  // The trees are checked first, so the error names them although the index is gone as well.
  auto again = s.take_trees_and_index();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().to_string(), "invalid value: trees are not loaded in this scope");
}

TEST(Staged, PinsDiscardsAndImports) {
  Snapshot snap;
  // nid(1) is listed twice, so finish_discard has to remove both. It alone is held, so its discard
  // is the one that also stages a DeleteHeld.
  snap.discards = {nid(1), nid(2), nid(1)};
  snap.held = {nid(1)};
  Import im;
  im.id = ImportId::from_bytes(uuid(5, 0x70));
  snap.imports = {im};
  Staged s(std::move(snap));

  s.drop_pin(nid(9));
  EXPECT_TRUE(s.writes().empty());
  // The second put replaces the first in the view, so the drop below must carry Pinned and not
  // Cached.
  s.put_pin(Pin{nid(9), PinKind::Cached, 1, 1});
  s.put_pin(Pin{nid(9), PinKind::Pinned, 2, 2});
  EXPECT_EQ(s.pins.at(nid(9)).kind, PinKind::Pinned);
  s.drop_pin(nid(9));
  EXPECT_EQ(s.writes().back(), Write(Write::DropPin{nid(9), PinKind::Pinned}));

  // Marks where the slice below starts, so that it holds just what finish_discard adds, the
  // discard before the held mark.
  std::size_t before = s.writes().size();
  s.finish_discard(nid(1));
  EXPECT_EQ(s.discards, (std::vector<NodeId>{nid(2)}));
  EXPECT_EQ(std::vector<Write>(s.writes().begin() + static_cast<std::ptrdiff_t>(before), s.writes().end()),
            (std::vector<Write>{Write::DeleteDiscard{nid(1)}, Write::DeleteHeld{nid(1)}}));
  s.finish_discard(nid(2));
  EXPECT_EQ(s.writes().back(), Write(Write::DeleteDiscard{nid(2)}));
  s.finish_import(im.id);
  EXPECT_TRUE(s.imports.empty());
  EXPECT_EQ(s.writes().back(), Write(Write::DeleteImport{im.id}));
}

TEST(Staged, RecordCompletionClassifiesTransfers) {
  // staged is what record_completion must add; nullopt stands for no write at all, not for a write
  // of zeros.
  struct Case {
    Op op;
    std::int64_t bytes;
    bool conflict;
    std::optional<Counts> staged;
  };
  NodeState dir = folder(1);
  // Counts lists upload bytes, download bytes, upload files, download files and conflicts, in that
  // order. An upload of 0 bytes still counts as one file.
  const std::vector<Case> cases = {
      {Op::Download{file(1)}, 1000, true, Counts{0, 1000, 0, 1, 1}},
      {Op::Upload{file(1), std::nullopt}, 0, false, Counts{0, 0, 1, 0, 0}},
      {Op::CreateRemote{file(1)}, 7, false, Counts{7, 0, 1, 0, 0}},
      {Op::RestoreRemote{file(1)}, 7, false, Counts{7, 0, 1, 0, 0}},
      {Op::CreateLocal{file(1)}, 8, false, Counts{0, 8, 0, 1, 0}},
      {Op::CreateRemote{dir}, 9, true, Counts{0, 0, 0, 0, 1}},
      {Op::CreateLocal{dir}, 9, false, std::nullopt},
      {Op::MoveLocal{nid(1), std::nullopt, "x"}, 5, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Staged s{Snapshot{}};
    // record_completion looks the op up in the queue, so it has to be enqueued first. The count is
    // taken afterwards to leave out whatever enqueue stages.
    OpId id = s.enqueue(c.op, 0);
    std::size_t before = s.writes().size();
    // A lower bound for the time record_completion puts on the write.
    std::int64_t t0 = now_ms();
    s.record_completion(id, c.bytes, c.conflict);
    s.record_completion(oid(999), c.bytes, true);  // not queued: nothing
    if (!c.staged) {
      EXPECT_EQ(s.writes().size(), before);
      continue;
    }
    ASSERT_EQ(s.writes().size(), before + 1);
    const auto* add = s.writes().back().get_if<Write::AddCounts>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->counts, *c.staged);
    EXPECT_GE(add->at, t0);
  }
}

// The staged view and the database agree: random sequences of tree, index
// and pin changes, committed and loaded again, give the view they left.
TEST(Staged, RandomChangesCommittedAndReloadedEqualTheView) {
  // Fixed seeds, with the trace naming the one at work, let a failing sequence be run again.
  for (std::uint32_t seed : {1u, 2u, 3u, 17u, 99u, 2024u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. All draws share one generator, so adding or moving a call changes
    // everything drawn after it.
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    Fixture f;
    // The fixture outlives the rounds, so from the second on a view starts with what earlier
    // rounds committed.
    for (int round = 0; round < 6; ++round) {
      // The view is reached only inside the step's lambda, so its final state is copied out for
      // the comparison after the commit.
      std::optional<Trees> trees;
      Index index;
      Pins pins;
      std::int64_t cursor = 0;
      f.step(true, [&](Staged& s) {
        for (int k = 0; k < 40; ++k) {
          Tree t = kTrees[pick(3)];
          // With just twelve ids, 40 changes often hit the same rows and overwrite or delete each
          // other's work.
          std::uint32_t n = pick(12);
          // Upserts get two of the nine values, and 8 falls to the default, which sets the cursor.
          switch (pick(9)) {
            case 0:
            case 1: {
              // Versions run from 0 to 4 only, so equal and lower ones turn up often and put the
              // version rules to use.
              NodeState node = pick(2) ? file(n, pick(3), pick(5), std::to_string(pick(3))) : folder(n, pick(3));
              if (pick(2)) node.revision_id.reset();
              s.upsert_node(t, node);
              break;
            }
            case 2: s.delete_node(t, nid(n)); break;
            case 3: s.delete_node_if_not_newer(t, nid(n), pick(5)); break;
            case 4:
              // Clears in one of six such draws and replaces the tree otherwise, so that trees
              // have a chance to fill up.
              if (pick(6) == 0) {
                s.clear_tree(t);
              } else {
                std::vector<NodeState> list;
                for (std::uint32_t m = 0; m < 12; ++m)
                  if (pick(2)) list.push_back(file(m, std::nullopt, pick(5)));
                (void)s.replace_tree(t, list);
              }
              break;
            case 5: {
              IndexEntry e{"p/" + std::to_string(n),
                           nid(n),
                           pick(2) ? NodeKind::File : NodeKind::Folder,
                           pick(100),
                           static_cast<std::int64_t>(rng()),
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt};
              if (pick(2)) e.inode = pick(1000);
              if (pick(2)) e.content_hash = ContentHash::of(std::to_string(n));
              if (pick(3) == 0) {
                // These two fields are set as a pair or left out as a pair.
                e.conflict_of = nid(pick(12));
                e.conflict_reason = pick(2) ? "edit" : "name";
              }
              s.put_entry(e);
              break;
            }
            case 6: s.delete_entry("p/" + std::to_string(n)); break;
            case 7: {
              // Pins of one node keep their first kind and created_at; the
              // view follows the table's merge only for fresh pins.
              if (s.pins.count(nid(n)) == 0)
                s.put_pin(Pin{nid(n), static_cast<PinKind>(pick(3)), pick(50), pick(50)});
              else
                s.drop_pin(nid(n));
              break;
            }
            default: s.set_cursor(pick(1000)); break;
          }
        }
        trees = s.trees;
        index = *s.index().value();
        pins = s.pins;
        cursor = s.cursor;
      });
      Snapshot back = must(f.store.snapshot(true));
      ASSERT_TRUE(back.trees.has_value());
      for (Tree t : kTrees) EXPECT_EQ((*back.trees)[t], (*trees)[t]) << t << " round " << round;
      EXPECT_EQ(*back.index, index) << "round " << round;
      EXPECT_EQ(back.pins, pins) << "round " << round;
      EXPECT_EQ(back.cursor, cursor);
    }
  }
}

}  // namespace
}  // namespace drive
