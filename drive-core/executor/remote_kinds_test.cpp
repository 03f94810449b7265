// The kinds that change the service: their stops, how the service's
// refusals become rejections with fresh facts, and their records.
#include <functional>
#include <vector>

#include "executor_fixture.h"

namespace drive::executor_testing {
namespace {

class RemoteKinds : public ExecutorFixture {
 public:
  NodeState folder_on_disk(const std::string& name) {
    NodeState n = scanned_folder(name, root);
    return n;
  }
};

TEST_F(RemoteKinds, CreateRemoteStops) {
  NodeState orphan;
  orphan.kind = NodeKind::Folder;
  orphan.name = "o";
  EXPECT_EQ(describe(run(op::CreateRemote{orphan})), "error:invalid value: item without parent");
  orphan.parent_id = NodeId();
  EXPECT_EQ(describe(run(op::CreateRemote{orphan})), "defer:waiting for the folder to reach the server");

  // The remote tree still shows a folder the service has dropped.
  NodeState gone = synced_folder("gone", root);
  must(service->remote_purge(ns, seeded.other_device, gone.id));
  NodeState child;
  child.parent_id = gone.id;
  child.name = "c";
  child.kind = NodeKind::Folder;
  EXPECT_EQ(describe(run(op::CreateRemote{child})), "defer:waiting for the folder");

  // An id the service already gave to something else: rejected with it.
  NodeState taken = synced_file("taken", "t", root);
  NodeState twin;
  twin.id = taken.id;
  twin.parent_id = root;
  twin.name = "twin";
  twin.kind = NodeKind::Folder;
  auto refused = run(op::CreateRemote{twin});
  ASSERT_FALSE(refused.ok());
  const Outcome fresh = rejected(refused);
  ASSERT_EQ(fresh.upserts.size(), 1u);
  EXPECT_EQ(fresh.upserts[0].second.name, "taken");
}

TEST_F(RemoteKinds, CreateRemoteRecordsFoldersAndFiles) {
  NodeState d = scanned_folder("d", root);
  auto made = run_and_record(op::CreateRemote{d});
  ASSERT_TRUE(made.ok()) << describe(made);
  ASSERT_TRUE(service->node(ns, d.id).has_value());
  View v = view();
  EXPECT_EQ(v.remote.find(d.id)->name, "d");
  EXPECT_EQ(*v.synced.find(d.id), *v.remote.find(d.id));

  NodeState f = scanned_file("d/f.txt", "hello", d.id);
  auto up = run_and_record(op::CreateRemote{f});
  ASSERT_TRUE(up.ok()) << describe(up);
  auto on_service = service->node(ns, f.id);
  ASSERT_TRUE(on_service.has_value());
  ASSERT_TRUE(on_service->revision.has_value());
  EXPECT_EQ(on_service->revision->content_hash, *f.content_hash);
  v = view();
  EXPECT_EQ(v.synced.find(f.id)->content_hash, f.content_hash);
  EXPECT_TRUE(v.synced.find(f.id)->revision_id.has_value());
}

// Only the exact reasons make a conflicted copy's upload carry its origin,
// and that upload clears the marks from the index.
TEST_F(RemoteKinds, ConflictOriginFromTheIndex) {
  struct Row {
    std::string reason;
    bool carried;
  };
  for (const Row& row : {Row{"edit", true}, Row{"name", true}, Row{"Edit", false}}) {
    Drive t;
    NodeState original = t.synced_file("f", "theirs", t.root);
    NodeState copy = t.scanned_file("f copy", "mine", t.root);
    IndexEntry marked = t.view().index.at("f copy");
    marked.conflict_of = original.id;
    marked.conflict_reason = row.reason;
    t.record(Outcome{}.entry(marked));
    auto done = t.run_and_record(op::CreateRemote{copy});
    ASSERT_TRUE(done.ok()) << describe(done);
    auto conflicts = must(t.plain().open_conflicts(t.ns));
    EXPECT_EQ(conflicts.size(), row.carried ? 1u : 0u) << row.reason;
    EXPECT_EQ(t.view().index.at("f copy").conflict_of.has_value(), !row.carried) << row.reason;
  }
}

TEST_F(RemoteKinds, MoveRemoteStopsAndRefusals) {
  NodeState a = synced_file("a", "a", root);
  EXPECT_EQ(describe(run(op::MoveRemote{a.id, std::nullopt, "b", a.version})), "error:invalid value: item without parent");
  EXPECT_EQ(describe(run(op::MoveRemote{a.id, NodeId(), "b", a.version})),
            "defer:waiting for the folder to reach the server");

  // Stale version: rejected with the service's record.
  RemoteNode moved = must(plain().update_node(ns, a.id, NodeUpdate{a.version, std::string("elsewhere"), std::nullopt}));
  auto stale = run(op::MoveRemote{a.id, root, "b", a.version});
  ASSERT_TRUE(stale.stop().is<Stop::Reject>()) << describe(stale);
  EXPECT_EQ(rejected(stale), Outcome{}.upsert(Tree::Remote, moved.node));

  // Name held by a sibling: rejected with the current record.
  NodeState b = synced_file("b", "b", root);
  auto clash = run(op::MoveRemote{a.id, root, "b", moved.node.version});
  ASSERT_TRUE(clash.stop().is<Stop::Reject>()) << describe(clash);
  const Outcome& current = rejected(clash);
  ASSERT_EQ(current.upserts.size(), 1u);
  EXPECT_EQ(current.upserts[0].second.id, b.id);

  // Gone to the trash: rejected with the record deleted.
  must(service->remote_trash(ns, seeded.other_device, a.id));
  auto trashed = run(op::MoveRemote{a.id, root, "c", moved.node.version});
  ASSERT_TRUE(trashed.stop().is<Stop::Reject>()) << describe(trashed);
  EXPECT_EQ(rejected(trashed), Outcome{}.remove_node(Tree::Remote, a.id));
}

TEST_F(RemoteKinds, MoveRemoteRecords) {
  NodeState d = synced_folder("d", root);
  NodeState a = synced_file("a", "a", root);
  auto done = run_and_record(op::MoveRemote{a.id, d.id, "renamed", a.version});
  ASSERT_TRUE(done.ok()) << describe(done);
  auto on_service = service->node(ns, a.id);
  EXPECT_EQ(on_service->name, "renamed");
  EXPECT_EQ(on_service->parent_id, d.id);
  View v = view();
  EXPECT_EQ(v.remote.find(a.id)->version, on_service->version);
  EXPECT_EQ(v.synced.find(a.id)->name, "renamed");
  EXPECT_EQ(v.synced.find(a.id)->version, on_service->version);
  // Nothing to change: the service answers the node as it is.
  auto same = run(op::MoveRemote{a.id, d.id, "renamed", on_service->version});
  ASSERT_TRUE(same.ok()) << describe(same);
  EXPECT_EQ(service->node(ns, a.id)->version, on_service->version);
}

TEST_F(RemoteKinds, DeleteRemote) {
  // d is gone on disk; z, synced inside it, was moved out first.
  NodeState d = synced_folder("d", root);
  NodeState x = synced_file("d/x", "x", d.id);
  NodeState z = synced_file("d/z", "z", d.id);
  NodeState z_moved = z;
  z_moved.parent_id = root;
  record(Outcome{}.remove_node(Tree::Local, d.id).remove_node(Tree::Local, x.id).upsert(Tree::Local, z_moved));
  auto done = run_and_record(op::DeleteRemote{d.id, d.version});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_TRUE(service->node(ns, d.id)->trashed_at.has_value());
  View v = view();
  EXPECT_EQ(v.remote.find(d.id), nullptr);
  EXPECT_EQ(v.synced.find(x.id), nullptr);
  EXPECT_NE(v.synced.find(z.id), nullptr);  // still on disk: planned on its own
  // Already gone: done all the same.
  EXPECT_TRUE(run(op::DeleteRemote{d.id, d.version}).ok());

  NodeState y = synced_file("y", "y", root);
  RemoteNode newer = must(plain().update_node(ns, y.id, NodeUpdate{y.version, std::string("y2"), std::nullopt}));
  auto stale = run(op::DeleteRemote{y.id, y.version});
  ASSERT_TRUE(stale.stop().is<Stop::Reject>()) << describe(stale);
  EXPECT_EQ(rejected(stale), Outcome{}.upsert(Tree::Remote, newer.node));
  EXPECT_FALSE(service->node(ns, y.id)->trashed_at.has_value());
}

// The service trashes a folder with whatever it holds when asked: what
// reached the folder, or changed in it, after the plan keeps it from being
// asked, and comes back as the service's records for the next plan.
TEST_F(RemoteKinds, DeleteRemoteOfAFolderNeverTakesWhatThePlanDidNotKnow) {
  struct Case {
    const char* what;
    std::function<ApiNode(const NodeState& d, const NodeState& sub, const NodeState& outside)> change;
  };
  const std::vector<Case> cases = {
      {"moved in", [&](const NodeState&, const NodeState& sub, const NodeState& outside) {
         return must(service->remote_move(ns, seeded.other_device, outside.id, sub.id, std::nullopt));
       }},
      {"created in", [&](const NodeState&, const NodeState& sub, const NodeState&) {
         return must(service->remote_write_file(ns, seeded.other_device, sub.id, "new", "new"));
       }},
      {"edited in", [&](const NodeState& d, const NodeState&, const NodeState&) {
         return must(service->remote_write_file(ns, seeded.other_device, d.id, "x", "edited"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string top = std::string("d-") + c.what;
    NodeState d = synced_folder(top, root);
    NodeState sub = synced_folder(top + "/sub", d.id);
    synced_file(top + "/x", "x", d.id);
    NodeState outside = synced_file(top + "-outside", "o", root);
    const ApiNode changed = c.change(d, sub, outside);
    auto stopped = run(op::DeleteRemote{d.id, d.version});
    ASSERT_FALSE(stopped.ok()) << "trashed with it";
    ASSERT_TRUE(stopped.stop().is<Stop::Reject>()) << describe(stopped);
    const Outcome fresh = rejected(stopped);
    ASSERT_EQ(fresh.upserts.size(), 1u);
    EXPECT_EQ(fresh.upserts[0].first, Tree::Remote);
    EXPECT_EQ(fresh.upserts[0].second.id, changed.id);
    EXPECT_EQ(fresh.upserts[0].second.version, changed.version);
    EXPECT_FALSE(service->node(ns, d.id)->trashed_at.has_value());
    EXPECT_FALSE(service->node(ns, changed.id)->trashed_at.has_value());
  }
}

TEST_F(RemoteKinds, RestoreRemote) {
  NodeState a = synced_file("a", "a", root);
  must(service->remote_trash(ns, seeded.other_device, a.id));
  auto restored = run(op::RestoreRemote{a});
  ASSERT_TRUE(restored.ok()) << describe(restored);
  EXPECT_FALSE(service->node(ns, a.id)->trashed_at.has_value());
  EXPECT_EQ(restored->upserts.size(), 1u);

  // Purged for good: created anew under its own id.
  NodeState f = synced_file("f", "content", root);
  must(service->remote_purge(ns, seeded.other_device, f.id));
  auto anew = run(op::RestoreRemote{f});
  ASSERT_TRUE(anew.ok()) << describe(anew);
  ASSERT_TRUE(service->node(ns, f.id).has_value());
  ASSERT_EQ(anew->upserts.size(), 2u);
  EXPECT_EQ(anew->upserts[1].first, Tree::Synced);

  NodeState d = synced_folder("d", root);
  must(service->remote_purge(ns, seeded.other_device, d.id));
  auto folder_anew = run(op::RestoreRemote{d});
  ASSERT_TRUE(folder_anew.ok()) << describe(folder_anew);
  EXPECT_EQ(folder_anew.value(), Outcome{}.upsert(Tree::Remote, RemoteNode::from(*service->node(ns, d.id)).node));

  NodeState orphan = d;
  orphan.id = NodeId();
  orphan.parent_id.reset();
  EXPECT_EQ(describe(run(op::RestoreRemote{orphan})), "error:invalid value: item without parent");
  orphan.parent_id = NodeId();
  EXPECT_EQ(describe(run(op::RestoreRemote{orphan})), "defer:waiting for the folder to reach the server");
}

// Its name was given to another item meanwhile: the service cannot restore
// it, so the local item takes a new id and the synced record is dropped.
TEST_F(RemoteKinds, RestoreRemoteWhoseNameIsTaken) {
  NodeState a = synced_file("a", "a", root);
  must(service->remote_trash(ns, seeded.other_device, a.id));
  must(service->remote_write_file(ns, seeded.other_device, root, "a", "theirs"));
  auto done = run(op::RestoreRemote{a});
  ASSERT_TRUE(done.ok()) << describe(done);
  const Outcome& out = done.value();
  ASSERT_EQ(out.upserts.size(), 1u);
  const NodeState& kept = out.upserts[0].second;
  EXPECT_EQ(out.upserts[0].first, Tree::Local);
  EXPECT_NE(kept.id, a.id);
  EXPECT_EQ(kept.name, "a");
  EXPECT_EQ(out.deletes, (std::vector<std::pair<Tree, NodeId>>{{Tree::Local, a.id}, {Tree::Synced, a.id}}));
  ASSERT_EQ(out.entries.size(), 1u);
  EXPECT_EQ(out.entries[0].id, kept.id);
  EXPECT_EQ(out.entries[0].path, "a");
  EXPECT_TRUE(service->node(ns, a.id)->trashed_at.has_value());
}

// A new file whose id the service keeps in its trash (its synced record was
// lost) goes up under a new id on the next plan.
TEST_F(RemoteKinds, CreateRemoteOfAnIdInTheTrash) {
  NodeState a = synced_file("a", "a", root);
  must(service->remote_trash(ns, seeded.other_device, a.id));
  auto done = run(op::CreateRemote{a});
  Outcome out = rejected(done);
  ASSERT_EQ(out.upserts.size(), 1u);
  EXPECT_NE(out.upserts[0].second.id, a.id);
  EXPECT_EQ(out.deletes, (std::vector<std::pair<Tree, NodeId>>{{Tree::Local, a.id}, {Tree::Synced, a.id}}));
}

TEST_F(RemoteKinds, UploadOp) {
  NodeState lone;
  lone.name = "lone";
  EXPECT_EQ(describe(run(op::Upload{lone, std::nullopt})), "defer:file is not on the server");

  NodeState f = synced_file("f", "v1", root);
  write("f", "v2");
  NodeState edited = f;
  edited.content_hash = ContentHash::of(std::string_view("v2"));
  edited.revision_id.reset();
  edited.version = 0;
  record(Outcome{}.upsert(Tree::Local, edited).entry(must(disk->stat("f"))->entry("f", f.id, edited.content_hash)));
  auto done = run_and_record(op::Upload{edited, f.revision_id});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(service->node(ns, f.id)->revision->content_hash, *edited.content_hash);
  EXPECT_EQ(view().synced.find(f.id)->content_hash, edited.content_hash);

  // A base the service has moved past: rejected with its current record.
  write("f", "v3");
  edited.content_hash = ContentHash::of(std::string_view("v3"));
  record(Outcome{}.upsert(Tree::Local, edited).entry(must(disk->stat("f"))->entry("f", f.id, edited.content_hash)));
  auto stale = run(op::Upload{edited, f.revision_id});
  ASSERT_TRUE(stale.stop().is<Stop::Reject>()) << describe(stale);
  EXPECT_EQ(rejected(stale).upserts.at(0).second.content_hash,
            ContentHash::of(std::string_view("v2")));
}

// Renamed on disk to a name another item holds in the service's folder: the
// new content still goes up, under the service's name (the rename is the
// business of its own move).
TEST_F(RemoteKinds, UploadKeepsTheServiceName) {
  NodeState f = synced_file("f", "v1", root);
  must(service->remote_write_file(ns, seeded.other_device, root, "g", "another item"));
  std::filesystem::remove(abs("f"));
  write("g", "v2");
  NodeState edited = f;
  edited.name = "g";
  edited.content_hash = ContentHash::of(std::string_view("v2"));
  edited.revision_id.reset();
  edited.version = 0;
  record(Outcome{}.upsert(Tree::Local, edited).remove_entry("f").entry(must(disk->stat("g"))->entry("g", f.id, edited.content_hash)));
  auto done = run(op::Upload{edited, f.revision_id});
  ASSERT_TRUE(done.ok()) << describe(done);
  const ApiNode now = *service->node(ns, f.id);
  EXPECT_EQ(now.name, "f");
  EXPECT_EQ(now.revision->content_hash, *edited.content_hash);
}

TEST_F(RemoteKinds, RejectWithCurrentPassesOnAFailedLookup) {
  NodeState a = synced_file("a", "a", root);
  service->inject(fake::Endpoint::GetNode, fake::Fault::reply(fake::Answer{500, "boom", "", std::nullopt}));
  Stop stop = executor().reject_with_current(Error::remote("refused"), a.id);
  ASSERT_TRUE(stop.is<Stop::Error>());
  EXPECT_TRUE(executor::http_status(std::get<Stop::Error>(stop.value).error, 500));
  Stop again = executor().reject_with_current(Error::remote("refused"), a.id);
  ASSERT_TRUE(again.is<Stop::Reject>());
}

}  // namespace
}  // namespace drive::executor_testing
