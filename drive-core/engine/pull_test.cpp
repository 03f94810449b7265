// Pulling the remote tree from the contract service over loopback into a
// real store file: bootstrap, the change feed, refused cursors and failures
// part-way.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;
using fake::Answer;
using fake::Endpoint;
using fake::Fault;

// Starts the service before any engine is made, so engines and direct store connections use its
// account and personal namespace.
class Pull : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    serve();
  }

  // Made under another device's name, as a remote change for the engine to pull. Without a parent
  // the folder goes under the root.
  NodeId folder(const std::string& name, std::optional<NodeId> parent = std::nullopt) {
    auto made = service->remote_create_folder(ns, seeded.other_device, parent.value_or(root()), name);
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  // The 410 answer on which pull() falls back to a bootstrap, once per call.
  static Fault refused() { return Fault::reply(Answer{410, "cursor_expired", "", std::nullopt}); }
  // An error without an HTTP part gives 0, so a wrong kind of error fails the comparison instead
  // of being dereferenced.
  static std::uint16_t status_of(const Error& e) { return e.http() ? e.http()->status : 0; }
  // Read through a separate connection, to check what was committed and not what the engine holds
  // in memory.
  std::int64_t stored_cursor() { return must(connect().snapshot(false)).cursor; }
};

TEST_F(Pull, AFirstPullBootstrapsAndThenReadsTheFeedFromTheSnapshotCursor) {
  NodeId docs = folder("Docs");
  ASSERT_TRUE(service->remote_write_file(ns, seeded.other_device, docs, "a.txt", "hello").ok());
  auto eng = engine();
  PullReport report = must(eng->pull());
  EXPECT_TRUE(report.bootstrapped);
  // The snapshot already contains the folder and the file, so the feed read from its cursor has
  // nothing to add.
  EXPECT_EQ(report.changes, 0u);
  EXPECT_TRUE(eng->seeded());
  EXPECT_EQ(eng->view().remote.size(), 2u) << "the root is never stored";
  EXPECT_FALSE(eng->view().remote.contains(root()));
  EXPECT_EQ(eng->view().cursor, service->cursor(ns));
  EXPECT_EQ(stored_cursor(), service->cursor(ns));
  EXPECT_EQ(eng->view(), fresh_view());

  // A new engine over the same store reads the feed without bootstrapping.
  auto next = engine();
  // Created after the second engine was loaded, so it can reach that engine through the feed
  // alone.
  folder("More");
  report = must(next->pull());
  EXPECT_FALSE(report.bootstrapped);
  EXPECT_EQ(report.changes, 1u);
  EXPECT_EQ(next->view().remote.size(), 3u);
  EXPECT_EQ(next->view(), fresh_view());
}

TEST_F(Pull, ARefusedCursorBootstrapsOnceAndThenReadsOn) {
  auto eng = engine();
  must(eng->pull());
  NodeId late = folder("Late");
  // One refusal: the first feed request gets 410, the bootstrap brings in the late folder, and the
  // next feed request succeeds.
  service->inject(Endpoint::Changes, refused());
  PullReport report = must(eng->pull());
  EXPECT_TRUE(report.bootstrapped);
  EXPECT_TRUE(eng->view().remote.contains(late));
  EXPECT_EQ(eng->view(), fresh_view());

  // A second refusal in the same call is returned.
  service->inject(Endpoint::Changes, refused(), 2);
  // Of the two refusals queued, the first is spent on the bootstrap and the second comes back to
  // the caller.
  auto twice = eng->pull();
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(status_of(twice.error()), 410);
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Pull, ARefusalRightAfterTheFirstBootstrapIsReturned) {
  folder("Docs");
  service->inject(Endpoint::Changes, refused());
  // The store has no cursor yet, so pull() bootstraps first and meets the refusal on its first
  // feed request. The call has then used its one bootstrap and does not try another.
  auto eng = engine();
  auto failed = eng->pull();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(status_of(failed.error()), 410);
  // The bootstrap itself stays committed.
  EXPECT_EQ(eng->view().remote.size(), 1u);
  EXPECT_EQ(eng->view(), fresh_view());
}

// The order within a page matters: the trash removes the created node, and the restore puts it
// back with its later version.
TEST_F(Pull, CreateTrashAndRestoreInOnePageEndWithTheRestoredNode) {
  auto eng = engine();
  must(eng->pull());
  NodeId x = folder("X");
  ASSERT_TRUE(service->remote_trash(ns, seeded.other_device, x).ok());
  ASSERT_TRUE(service->remote_restore(ns, seeded.other_device, x).ok());
  PullReport report = must(eng->pull());
  EXPECT_EQ(report.changes, 3u);
  EXPECT_EQ(report.removals, 1u);
  ASSERT_TRUE(eng->view().remote.contains(x));
  EXPECT_EQ(eng->view().remote.find(x)->version, service->node(ns, x)->version);
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Pull, RootChangesCountButApplyNothingAndTrashedNodesAreRemovals) {
  auto eng = engine();
  must(eng->pull());
  NodeId kept = folder("Kept");
  NodeId gone = folder("Gone");
  // Reshapes the page after the real client has read it. The two creations and the added root
  // update make three changes, of which the trashed one is the single removal.
  steering->on_changes = [&](int, ChangePage& page) {
    for (Change& c : page.changes)
      if (c.node.node.id == gone) c.node.trashed = true;  // an update carrying "trashedAt"
    Change root_change;
    root_change.op = ChangeOp::Update;
    root_change.node.node = NodeState{root(), std::nullopt, "", NodeKind::Folder, std::nullopt, std::nullopt, 9};
    page.changes.push_back(root_change);
  };
  PullReport report = must(eng->pull());
  EXPECT_EQ(report.changes, 3u);
  EXPECT_EQ(report.removals, 1u);
  EXPECT_TRUE(eng->view().remote.contains(kept));
  EXPECT_FALSE(eng->view().remote.contains(gone));
  EXPECT_FALSE(eng->view().remote.contains(root()));
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Pull, RemoteVersionsNeverGoBackInTheStoreOrTheView) {
  auto eng = engine();
  NodeId x = folder("X");
  must(eng->pull());
  NodeState ahead = eng->view().remote.find(x) ? *eng->view().remote.find(x) : NodeState{};
  ahead.version = 99;
  ahead.name = "ahead";
  // Puts version 99 into the store behind the engine's back; the load() that follows brings it
  // into the view.
  commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Remote, ahead); });
  must(eng->load());

  // The service knows nothing of version 99, so its rename and its trash below both arrive with
  // older versions and must leave the record as it is.
  ASSERT_TRUE(service->remote_move(ns, seeded.other_device, x, std::nullopt, "renamed").ok());
  must(eng->pull());
  EXPECT_EQ(*eng->view().remote.find(x), ahead);
  ASSERT_TRUE(service->remote_trash(ns, seeded.other_device, x).ok());
  PullReport report = must(eng->pull());
  // The removal is counted as reported, although it took nothing away.
  EXPECT_EQ(report.removals, 1u);
  EXPECT_EQ(*eng->view().remote.find(x), ahead) << "an older removal removes nothing";
  EXPECT_EQ(eng->view(), fresh_view());

  // Nor through an outcome.
  NodeState behind = ahead;
  behind.version = 5;
  // A commit without bookkeeping passes nullptr. Version 5 is behind the held 99, so store and
  // view both keep the record.
  must(eng->commit_local(Outcome{}.upsert(Tree::Remote, behind), nullptr));
  EXPECT_EQ(*eng->view().remote.find(x), ahead);
  EXPECT_EQ(eng->view(), fresh_view());
}

// Only what changes the remote tree counts as altering it: a record already
// held as the change has it (so the feed's copy of this device's own
// commit) or a change older than the held record alters nothing.
TEST_F(Pull, OnlyChangesThatAlterTheRemoteTreeCountAsAltering) {
  auto eng = engine();
  NodeId x = folder("X");
  must(eng->pull());
  NodeState ahead = *eng->view().remote.find(x);
  // Version 99 makes the service's later move and trash of this folder older than the held record.
  ahead.version = 99;
  commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Remote, ahead); });
  must(eng->load());

  NodeId y = folder("Y");
  ASSERT_TRUE(service->remote_move(ns, seeded.other_device, x, std::nullopt, "older").ok());
  steering->on_changes = [&](int, ChangePage& page) {
    // The copy is needed because inserting a vector's own range into itself is not allowed. The
    // page then carries Y's creation and X's move twice, four changes in all.
    const std::vector<Change> once = page.changes;
    page.changes.insert(page.changes.end(), once.begin(), once.end());
  };
  PullReport report = must(eng->pull());
  EXPECT_EQ(report.changes, 4u);
  EXPECT_EQ(report.altered, 1u) << "Y once; its copy and the older X nothing";

  // Switches the doubling off, so the next pull sees just the two removals.
  steering->on_changes = nullptr;
  ASSERT_TRUE(service->remote_trash(ns, seeded.other_device, x).ok());
  ASSERT_TRUE(service->remote_trash(ns, seeded.other_device, y).ok());
  report = must(eng->pull());
  EXPECT_EQ(report.removals, 2u);
  EXPECT_EQ(report.altered, 1u) << "Y's removal; X's is older than the held record";
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Pull, EachFeedPageIsOneCommitAndALaterFailureKeepsTheEarlierPages) {
  auto eng = engine();
  must(eng->pull());
  for (int i = 0; i < 1100; ++i) folder("f" + std::to_string(i));
  const std::int64_t gen = generation();
  PullReport report = must(eng->pull());
  EXPECT_EQ(report.changes, 1100u);
  EXPECT_EQ(generation(), gen + 3) << "pages of 500, 500 and 100";
  EXPECT_EQ(eng->view().cursor, service->cursor(ns));
  EXPECT_EQ(eng->view().remote.size(), 1100u);
  EXPECT_EQ(eng->view(), fresh_view());

  // Nothing new: the empty page still commits its cursor.
  report = must(eng->pull());
  EXPECT_EQ(report.changes, 0u);
  EXPECT_EQ(generation(), gen + 4);

  // The second page fails: the first stays, with its cursor.
  const std::int64_t before = eng->view().cursor;
  for (int i = 0; i < 600; ++i) folder("g" + std::to_string(i));
  // Calls are numbered from 0, so the next request has the number changes_calls and the one after
  // it, the second page, fails.
  steering->fail_changes.emplace(steering->changes_calls + 1, Error::offline("connection reset"));
  auto failed = eng->pull();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), ErrorKind::Offline);
  // Each folder created moves the cursor by one, so a first page of 500 ends at before + 500.
  EXPECT_EQ(stored_cursor(), before + 500);
  EXPECT_EQ(eng->view().cursor, before + 500);
  EXPECT_EQ(eng->view(), fresh_view());
  // The planned failure belongs to a call number already used, so this pull gets through and reads
  // the remaining 100 of the 600.
  report = must(eng->pull());
  EXPECT_EQ(report.changes, 100u);
  // 1,100 folders from the first part and 600 from the second.
  EXPECT_EQ(eng->view().remote.size(), 1700u);
}

// A service that keeps answering "more" from the same place, or names a
// snapshot page again, would hold the pull in a loop for ever.
TEST_F(Pull, AListingThatDoesNotAdvanceFailsInsteadOfLooping) {
  auto eng = engine();
  must(eng->pull());
  folder("a");
  const std::int64_t before = eng->view().cursor;
  // The page claims more is to come while its cursor stays where the request began; following it
  // would ask for the same page again.
  steering->on_changes = [&](int, ChangePage& page) {
    page.has_more = true;
    page.cursor = before;
  };
  const int calls = steering->changes_calls;
  auto stuck = eng->pull();
  ASSERT_FALSE(stuck.ok());
  EXPECT_TRUE(stuck.error().is(ErrorKind::Remote)) << stuck.error();
  // One request is enough to notice the lack of progress.
  EXPECT_EQ(steering->changes_calls, calls + 1);

  steering->on_changes = nullptr;
  // With the folder made earlier this is more than one snapshot page holds, so the listing takes
  // two.
  for (int i = 0; i < 1001; ++i) folder("f" + std::to_string(i));
  // The last page names the first page's token again.
  std::optional<std::string> first_token;
  steering->on_snapshot = [&](int, SnapshotPage& page) {
    if (!first_token) first_token = page.next_page_token;
    // The first page's token leads to the second page. Naming it again on the second page would
    // fetch that page over and over.
    if (!page.next_page_token) page.next_page_token = first_token;
  };
  const int snapshots = steering->snapshot_calls;
  auto repeated = eng->bootstrap();
  ASSERT_FALSE(repeated.ok());
  EXPECT_TRUE(repeated.error().is(ErrorKind::Remote)) << repeated.error();
  // Both pages are read, and the repeated token is refused before a third request.
  EXPECT_EQ(steering->snapshot_calls, snapshots + 2);
  EXPECT_EQ(eng->view().cursor, before) << "nothing of the broken listing is kept";
}

TEST_F(Pull, BootstrapKeepsTheFirstPageCursorAndDropsTrashedNodes) {
  // One folder more than fits on a snapshot page, to force a second page.
  for (int i = 0; i < 1001; ++i) folder("f" + std::to_string(i));
  const std::int64_t first_cursor = service->cursor(ns);
  NodeId hidden;
  steering->on_snapshot = [&](int call, SnapshotPage& page) {
    if (call == 0) {
      page.nodes[1].trashed = true;
      hidden = page.nodes[1].node.id;
    }
    // A later cursor on the second page must be ignored: taking it would skip feed changes made
    // between the first page and that point.
    if (call == 1) page.cursor = first_cursor + 777;
  };
  auto eng = engine();
  // Calls bootstrap() and not pull(), so no feed page can move the cursor before it is compared.
  must(eng->bootstrap());
  EXPECT_EQ(steering->snapshot_calls, 2);
  EXPECT_EQ(eng->view().cursor, first_cursor);
  EXPECT_EQ(eng->view().remote.size(), 1000u);  // 1001 folders, one marked trashed
  EXPECT_FALSE(eng->view().remote.contains(hidden));
  EXPECT_FALSE(eng->view().remote.contains(root()));
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(Pull, AFailingSnapshotPageWritesNothing) {
  for (int i = 0; i < 1001; ++i) folder("f" + std::to_string(i));
  auto eng = engine();
  NodeState old = folder_node(root(), "old");
  // Writes a node but no cursor, so the store has content and still counts as not seeded, which
  // makes pull() bootstrap.
  commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Remote, old); });
  must(eng->load());
  const std::int64_t gen = generation();
  // Number 1 is the second snapshot page: the first has been read by then and must not be written
  // either.
  steering->fail_snapshot.emplace(1, http_error(503, "service_unavailable"));
  auto failed = eng->pull();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(status_of(failed.error()), 503);
  EXPECT_EQ(generation(), gen);
  EXPECT_EQ(eng->view().remote.size(), 1u);
  // The earlier tree is still there, so the listing replaces it only once it is complete.
  EXPECT_TRUE(eng->view().remote.contains(old.id));
  EXPECT_FALSE(eng->seeded());
  EXPECT_EQ(eng->view(), fresh_view());
}

// The service may send a name no disk can hold (here 256 bytes, which its
// own checks refuse on writes): the item is pulled, planned nowhere, and
// named by the view so that the drive can report it.
TEST_F(Pull, AServiceNameTooLongForTheDiskIsPulledButNeverPlanned) {
  auto eng = engine();
  must(eng->pull());
  NodeId odd = folder("odd");
  ASSERT_TRUE(service->remote_write_file(ns, seeded.other_device, odd, "in.txt", "x").ok());
  NodeId plain = folder("plain");
  const std::string too_long(256, 'n');
  // The long name is put in on the way from the client to the engine.
  steering->on_changes = [&](int, ChangePage& page) {
    for (Change& c : page.changes)
      if (c.node.node.id == odd) c.node.node.name = too_long;
  };
  must(eng->pull());
  ASSERT_EQ(eng->view().remote.find(odd)->name, too_long);
  must(eng->reconcile(1'700'000'000'000));
  // The folder alone is named as left off the disk, not the file inside it.
  EXPECT_EQ(eng->view().left_off_disk, (std::vector<planner::LeftOffDisk>{{odd, std::nullopt}}));
  const auto queued = must(eng->pending());
  // The file in the odd folder has no place on disk without its parent, so it is not queued
  // either; the one operation is for the plain folder.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].payload.node_id(), plain);
}

}  // namespace
}  // namespace drive
