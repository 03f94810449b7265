// The local side over a real store file: replacing the local tree after a
// scan, and recording changes the runner made with their bookkeeping.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;

constexpr std::int64_t kNow = 1'700'000'000'000;

// Starts each test with a folder, a file inside it and a file at the root, already written to the
// store and loaded in the engine.
class LocalSide : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    eng = engine();
    // Six changes: three nodes and three index entries.
    ASSERT_EQ(must(eng->replace_local(nodes, index())), 6u);
  }
  Index index() const {
    Index out;
    out.emplace("Docs", engine::folder_entry("Docs", docs.id));
    out.emplace("Docs/a.txt", file_entry("Docs/a.txt", a.id));
    out.emplace("b.txt", file_entry("b.txt", b.id));
    return out;
  }

  std::unique_ptr<TestEngine> eng;
  // These are built before SetUp runs, so root() uses the namespace made with the fixture. That
  // holds because this class never calls serve(), which would replace it. docs must stay declared
  // before a, which takes its id as parent.
  NodeState docs = folder_node(root(), "Docs");
  NodeState a = file_node(docs.id, "a.txt");
  NodeState b = file_node(root(), "b.txt");
  std::vector<NodeState> nodes{docs, a, b};
};

// Checks the number of differences found for several scans, and after each that the view equals a
// fresh load of the store.
TEST_F(LocalSide, AScanIsComparedInMemoryAndOnlyItsDifferencesAreWritten) {
  EXPECT_EQ(eng->view(), fresh_view());
  const std::int64_t gen = generation();
  EXPECT_EQ(must(eng->replace_local(nodes, index())), 0u);
  EXPECT_EQ(generation(), gen) << "an unchanged folder costs no write";

  // The scans below keep the node ids, so an edit or a move shows as a changed record, not as a
  // delete and a create.
  NodeState edited = b;
  edited.content_hash = ContentHash::of("new");
  NodeState moved = a;
  moved.parent_id = root();
  NodeState reversioned = docs;
  reversioned.version = 7;
  Index edited_index = index();
  IndexEntry edited_b = edited_index.at("b.txt");
  edited_b.size = 99;
  edited_index.insert_or_assign(edited_b);
  Index moved_index = index();
  moved_index.erase("Docs/a.txt");
  moved_index.emplace("a.txt", file_entry("a.txt", a.id));
  struct Case {
    const char* name;
    std::vector<NodeState> scan;
    Index index;
    std::uint64_t changes;
  };
  // An edit is one node and one entry. A move is the node, the entry at the new path and the
  // removal of the old path. A version is held by the node alone, so the index does not change. An
  // empty scan removes three nodes and three entries.
  const Case cases[] = {
      {"content changed, same id", {docs, a, edited}, edited_index, 2},
      {"moved to another folder", {docs, moved, b}, moved_index, 3},
      {"only the version differs", {reversioned, a, b}, index(), 1},
      {"an empty scan", {}, {}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(must(eng->replace_local(c.scan, c.index)), c.changes);
    EXPECT_EQ(eng->view().local.size(), c.scan.size());
    EXPECT_EQ(eng->view().index, c.index);
    EXPECT_EQ(eng->view(), fresh_view());
    // Goes back to the starting tree, so that the next case's count is measured from the same
    // state.
    must(eng->replace_local(nodes, index()));
  }
}

TEST_F(LocalSide, CommitLocalStagesTheBookkeepingInTheSameTransaction) {
  // A pin written elsewhere shows after even an empty commit.
  const std::int64_t gen = generation();
  commit_elsewhere([&](Staged& s) { s.put_pin(Pin{b.id, PinKind::Cached, kNow, kNow}); });
  // A copy taken before the engine has picked up the other connection's pin.
  const View trees_before = eng->view();
  // Neither outcome nor callback writes anything, yet the view must afterwards hold the pin.
  must(eng->commit_local(Outcome{}, [](Staged&) {}));
  EXPECT_EQ(generation(), gen + 1) << "only the other connection committed";
  EXPECT_EQ(eng->view().local, trees_before.local);
  EXPECT_EQ(eng->view().pins.count(b.id), 1u);

  // An import kept offline: its node gets a cached pin created and used now.
  NodeState imported = file_node(root(), "imported.txt");
  must(eng->commit_local(Outcome{}.entry(file_entry("imported.txt", imported.id)).upsert(Tree::Local, imported),
                         [&](Staged& s) { s.put_pin(Pin{imported.id, PinKind::Cached, kNow, kNow}); }));
  ASSERT_EQ(eng->view().pins.count(imported.id), 1u);
  EXPECT_EQ(eng->view().pins.at(imported.id).created_at, eng->view().pins.at(imported.id).used_at);
  EXPECT_EQ(eng->view(), fresh_view());

  // A discard drops cached pins and the node's operations, keeps pinned marks.
  commit_elsewhere([&](Staged& s) {
    s.put_pin(Pin{a.id, PinKind::Pinned, kNow, kNow});
    // Gives b an operation for the discard to drop; b also still has the cached pin from the first
    // step.
    s.enqueue(Op::Upload{b, std::nullopt}, kNow);
  });
  Outcome discard = Outcome{}
                        .remove_entry("Docs/a.txt")
                        .remove_entry("b.txt")
                        .remove_node(Tree::Local, a.id)
                        .remove_node(Tree::Local, b.id);
  // The callback looks at the pins of the transaction, not at eng->view(), which has not yet seen
  // the pin and the upload committed just above.
  must(eng->commit_local(discard, [&](Staged& s) {
    for (const NodeId& id : {a.id, b.id}) {
      s.drop_ops_for(id);
      // a's pin is Pinned and stays although its local node goes; b's is Cached and is dropped.
      if (auto it = s.pins.find(id); it != s.pins.end() && it->second.kind == PinKind::Cached) s.drop_pin(id);
    }
  }));
  EXPECT_EQ(eng->view().pins.count(a.id), 1u);
  EXPECT_EQ(eng->view().pins.count(b.id), 0u);
  EXPECT_TRUE(queue().empty());
  EXPECT_FALSE(eng->view().local.contains(b.id));
  EXPECT_EQ(eng->view(), fresh_view());
}

}  // namespace
}  // namespace drive
