// The kinds that change only the drive folder: their stop texts, their
// records, and the rules that keep the user's files (no replacing rename,
// bottom-up checked removal, names that must stay one component).
#include <sys/stat.h>

#include "drive/disk/names.h"
#include "executor_fixture.h"

namespace drive::executor_testing {
namespace {

using Names = std::vector<std::string>;

class LocalKinds : public ExecutorFixture {};

TEST_F(LocalKinds, MoveLocalStops) {
  struct Row {
    const char* name;
    std::function<Op(Drive&)> setup;
    std::string want;
  };
  const std::vector<Row> rows = {
      {"no local record",
       [](Drive&) { return Op(op::MoveLocal{NodeId(), std::nullopt, "b"}); },
       "defer:item is gone:changed"},
      {"parent not on disk",
       [](Drive& t) {
         NodeState a = t.scanned_file("a", "x", t.root);
         return Op(op::MoveLocal{a.id, NodeId(), "b"});
       },
       "defer:waiting for the folder on disk"},
      {"into itself",
       [](Drive& t) {
         NodeState d = t.scanned_folder("d", t.root);
         NodeState s = t.scanned_folder("d/s", d.id);
         return Op(op::MoveLocal{d.id, s.id, "d"});
       },
       "error:invalid value: cannot move a folder into itself"},
      {"gone from disk",
       [](Drive& t) {
         NodeState a = t.scanned_file("a", "x", t.root);
         std::filesystem::remove(t.abs("a"));
         return Op(op::MoveLocal{a.id, t.root, "b"});
       },
       "defer:item is gone:changed"},
      {"new path taken",
       [](Drive& t) {
         NodeState a = t.scanned_file("a", "x", t.root);
         t.write("b", "mine");
         return Op(op::MoveLocal{a.id, t.root, "b"});
       },
       "defer:something already exists at the new path:changed"},
      {"file edited",
       [](Drive& t) {
         NodeState a = t.scanned_file("a", "x", t.root);
         t.write("a", "edited later");
         return Op(op::MoveLocal{a.id, t.root, "b"});
       },
       "defer:file changed on this device:changed"},
  };
  for (const Row& row : rows) {
    Drive t;
    Op op = row.setup(t);
    EXPECT_EQ(describe(t.run(op)), row.want) << row.name;
  }
}

TEST_F(LocalKinds, MoveLocalMovesTheEntriesAndRecords) {
  NodeState d = synced_folder("docs", root);
  NodeState x = synced_file("docs/x.txt", "x", d.id);
  scanned_file("docs2", "keep", root);
  NodeState into = synced_folder("notes-parent", root);
  // The service moved the folder on: its version is newer than the synced one.
  RemoteNode moved = must(plain().update_node(ns, d.id, NodeUpdate{d.version, std::string("notes"), into.id}));
  record(Outcome{}.upsert(Tree::Remote, moved.node));

  auto done = run_and_record(op::MoveLocal{d.id, into.id, "notes"});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_TRUE(there("notes-parent/notes/x.txt"));
  EXPECT_EQ(read("docs2"), "keep");
  View v = view();
  EXPECT_EQ(v.local_path(x.id), "notes-parent/notes/x.txt");
  EXPECT_EQ(v.index.count("docs"), 0u);
  EXPECT_EQ(v.index.at("notes-parent/notes/x.txt").id, x.id);
  EXPECT_EQ(v.index.count("docs2"), 1u);
  const NodeState* s = v.synced.find(d.id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "notes");
  EXPECT_EQ(s->parent_id, into.id);
  EXPECT_EQ(s->version, moved.node.version);
}

// On a case-sensitive disk another file that differs only in letter case is
// not the item itself: it stays, and the move stops.
TEST_F(LocalKinds, CaseOnlyMoveNeverOverwritesAnotherFile) {
  NodeState a = scanned_file("a.txt", "old", root);
  write("A.txt", "someone else's");
  EXPECT_EQ(describe(run(op::MoveLocal{a.id, root, "A.txt"})), "defer:something already exists at the new path:changed");
  EXPECT_EQ(read("A.txt"), "someone else's");
  EXPECT_EQ(read("a.txt"), "old");

  std::filesystem::remove(abs("A.txt"));
  auto done = run(op::MoveLocal{a.id, root, "A.txt"});
  EXPECT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("A.txt"), "old");
}

// A named pipe is invisible to the existence checks (neither file, folder
// nor link) but occupies the name: the rename must not replace it.
TEST_F(LocalKinds, RenamesNeverReplaceWhatTheChecksMissed) {
  auto pipe_at = [&](const std::string& rel) { ASSERT_EQ(::mkfifo(abs(rel).c_str(), 0600), 0); };
  {
    NodeState a = scanned_file("a", "x", root);
    pipe_at("b");
    EXPECT_EQ(describe(run(op::MoveLocal{a.id, root, "b"})), "defer:something already exists at the new path:changed");
    EXPECT_EQ(read("a"), "x");
  }
  {
    NodeState c = scanned_file("c.txt", "mine", root);
    pipe_at("c (copy).txt");
    NodeState remote = c;
    EXPECT_EQ(describe(run(op::ConflictCopy{remote, c, "c (copy).txt"})),
              "defer:something already exists at the new path:changed");
    EXPECT_EQ(read("c.txt"), "mine");
  }
  {
    NodeState r = scanned_file("r", "mine", root);
    pipe_at("r2");
    EXPECT_EQ(describe(run(op::ConflictRename{r.id, "r2", NodeId(), ConflictReason::Name})),
              "defer:something already exists at the new path:changed");
    EXPECT_EQ(read("r"), "mine");
  }
  struct ::stat st {};
  ASSERT_EQ(::lstat(abs("b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LocalKinds, NamesFromTheServiceStayOneComponent) {
  NodeState a = scanned_file("a", "x", root);
  scanned_folder("sub", root);
  for (std::string bad : std::vector<std::string>{"sub/evil", "..", ".", "", "back\\slash", std::string("nul\0x", 5)}) {
    NodeState remote;
    remote.parent_id = root;
    remote.name = bad;
    remote.kind = NodeKind::Folder;
    const std::string want = "error:invalid value: unsafe item name " + drive::disk::quoted(bad);
    EXPECT_EQ(describe(run(op::CreateLocal{remote})), want) << bad;
    EXPECT_EQ(describe(run(op::MoveLocal{a.id, root, bad})), want) << bad;
    EXPECT_EQ(describe(run(op::ConflictRename{a.id, bad, NodeId(), ConflictReason::Name})), want) << bad;
  }
  EXPECT_EQ(listing(), (Names{"a", "sub"}));
  EXPECT_EQ(listing("sub"), (Names{}));
}

TEST_F(LocalKinds, CreateLocalFolderStopsAndRecords) {
  NodeState sub;
  sub.parent_id = NodeId();
  sub.name = "x";
  sub.kind = NodeKind::Folder;
  EXPECT_EQ(describe(run(op::CreateLocal{sub})), "defer:waiting for the folder on disk");
  sub.parent_id = root;
  write("x", "a file");
  EXPECT_EQ(describe(run(op::CreateLocal{sub})), "defer:something already exists at that path:changed");
  std::filesystem::remove(abs("x"));
  sub.version = 7;
  sub.revision_id = RevisionId();
  auto done = run_and_record(op::CreateLocal{sub});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_TRUE(std::filesystem::is_directory(abs("x")));
  View v = view();
  // With its inode: a rename before any scan still finds it again.
  EXPECT_EQ(v.index.at("x"), must(disk->stat("x"))->entry("x", sub.id, std::nullopt));
  EXPECT_TRUE(v.index.at("x").inode.has_value());
  EXPECT_EQ(v.local.find(sub.id)->version, 0);
  EXPECT_FALSE(v.local.find(sub.id)->revision_id.has_value());
  EXPECT_EQ(*v.synced.find(sub.id), sub);
}

TEST_F(LocalKinds, DeleteAndEvictStops) {
  for (bool evicting : {false, true}) {
    auto op_for = [&](const NodeId& id) { return evicting ? Op(op::Evict{id}) : Op(op::DeleteLocal{id}); };
    const std::string refused = evicting ? "defer:changed on this device since it was planned:changed"
                                         : "defer:changed on this device since the delete was planned:changed";
    Drive t;
    NodeState edited = t.synced_file("edited", "v1", t.root);
    t.write("edited", "v2 on this device");
    EXPECT_EQ(describe(t.run(op_for(edited.id))), refused);
    EXPECT_EQ(t.read("edited"), "v2 on this device");

    NodeState unsynced = t.scanned_folder("never", t.root);  // no synced record
    EXPECT_EQ(describe(t.run(op_for(unsynced.id))), refused);
    EXPECT_TRUE(t.there("never"));

    NodeState kind = t.synced_file("kind", "v1", t.root);
    std::filesystem::remove(t.abs("kind"));
    std::filesystem::create_directory(t.abs("kind"));
    EXPECT_EQ(describe(t.run(op_for(kind.id))), refused);

    // No path on disk: only the records go.
    NodeState lost;
    auto gone = t.run(op_for(lost.id));
    ASSERT_TRUE(gone.ok());
    EXPECT_TRUE(gone->removed.empty());
  }
}

TEST_F(LocalKinds, DeleteLocalRemovesAFolderItHasChecked) {
  NodeState d = synced_folder("d", root);
  NodeState x = synced_file("d/x", "x", d.id);
  NodeState s = synced_folder("d/s", d.id);
  synced_file("d/s/y", "y", s.id);
  auto done = run_and_record(op::DeleteLocal{d.id});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_FALSE(there("d"));
  View v = view();
  EXPECT_TRUE(v.index.empty());
  EXPECT_EQ(v.local.find(x.id), nullptr);
  EXPECT_EQ(v.synced.find(s.id), nullptr);
  EXPECT_EQ(v.synced.find(d.id), nullptr);
}

// A file synced inside the folder that has since moved elsewhere on disk is
// not part of the removal: it keeps its file and its synced record.
TEST_F(LocalKinds, DeleteLocalLeavesWhatMovedOutOfTheFolder) {
  NodeState d = synced_folder("d", root);
  NodeState x = synced_file("d/x", "x", d.id);
  std::filesystem::rename(abs("d/x"), abs("x"));
  NodeState moved = x;
  moved.parent_id = root;
  record(Outcome{}.upsert(Tree::Local, moved).remove_entry("d/x").entry(must(disk->stat("x"))->entry("x", x.id, x.content_hash)));
  auto done = run_and_record(op::DeleteLocal{d.id});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_FALSE(there("d"));
  EXPECT_EQ(read("x"), "x");
  View v = view();
  EXPECT_NE(v.synced.find(x.id), nullptr);
  EXPECT_NE(v.local.find(x.id), nullptr);
  EXPECT_EQ(v.synced.find(d.id), nullptr);
}

// Removal goes bottom-up: what passed its check is gone, the rest stays, and
// the rejection records exactly what went.
TEST_F(LocalKinds, DeleteLocalStopsHalfwayWithExactlyWhatWasRemoved) {
  NodeState d = synced_folder("d", root);
  NodeState a = synced_file("d/a", "a", d.id);
  NodeState b = synced_file("d/b", "b", d.id);
  write("d/b", "edited");
  auto stopped = run_and_record(op::DeleteLocal{d.id});
  ASSERT_TRUE(stopped.stop().is<Stop::Reject>()) << describe(stopped);
  const Outcome& partial = rejected(stopped);
  EXPECT_EQ(partial.removed, (Names{"d/a"}));
  EXPECT_FALSE(there("d/a"));
  EXPECT_EQ(read("d/b"), "edited");
  View v = view();
  EXPECT_EQ(v.index.count("d/a"), 0u);
  EXPECT_EQ(v.local.find(a.id), nullptr);
  EXPECT_EQ(v.synced.find(a.id), nullptr);
  EXPECT_NE(v.local.find(b.id), nullptr);
  EXPECT_NE(v.synced.find(d.id), nullptr);
}

// A folder is removed only while empty: a file the listing does not show
// (here an ignored name) keeps it.
TEST_F(LocalKinds, FolderRemovalNeverTakesUncheckedFiles) {
  NodeState d = synced_folder("d", root);
  synced_file("d/a", "a", d.id);
  write("d/Thumbs.db", "not synced, not listed");
  auto stopped = run_and_record(op::Evict{d.id});
  ASSERT_TRUE(stopped.stop().is<Stop::Reject>()) << describe(stopped);
  EXPECT_EQ(rejected(stopped).removed, (Names{"d/a"}));
  EXPECT_EQ(listing("d"), (Names{"Thumbs.db"}));
  // Planned again, the removal fails for good: no scan will ever show what
  // keeps the folder, so deferring would only repeat.
  EXPECT_EQ(describe(run(op::Evict{d.id})), "error:invalid value: kept on disk, not synced: d");
  EXPECT_EQ(listing("d"), (Names{"Thumbs.db"}));
}

// A subtree deleted on the service, with items the drive never synced inside
// (links listed before the files, an ignored name): every synced item goes
// whatever the listing order, what was never synced stays with the folders
// that hold it, and the delete is done, all records below it with it.
TEST_F(LocalKinds, DeleteLocalOfASubtreeWithUnsyncedItemsInsideRemovesAllThatWasSynced) {
  drive::testing::TempDir outside;
  NodeState d = synced_folder("d", root);
  NodeState s = synced_folder("d/s", d.id);
  NodeState t = synced_folder("d/t", d.id);
  for (int i = 0; i < 30; ++i) synced_file("d/s/f" + std::to_string(i), "content " + std::to_string(i), s.id);
  synced_file("d/t/g", "g", t.id);
  std::filesystem::create_directory_symlink(outside.path(), abs("d/s/A-link"));
  std::filesystem::create_symlink("f1", abs("d/s/B-link"));
  write("d/t/Thumbs.db", "not synced");
  auto done = run_and_record(op::DeleteLocal{d.id});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(listing("d"), (Names{"s", "t"}));
  EXPECT_EQ(listing("d/s"), (Names{"A-link", "B-link"}));
  EXPECT_EQ(listing("d/t"), (Names{"Thumbs.db"}));
  EXPECT_TRUE(std::filesystem::is_directory(outside.path()));
  View v = view();
  for (const NodeId& id : {d.id, s.id, t.id}) {
    EXPECT_EQ(v.local.find(id), nullptr);
    EXPECT_EQ(v.synced.find(id), nullptr);
  }
  EXPECT_TRUE(v.entries_under("d").empty());
}

// A synced file changed since the plan still stops the delete, links or not.
TEST_F(LocalKinds, DeleteLocalBesideALinkStillStopsAtAChange) {
  NodeState d = synced_folder("d", root);
  synced_file("d/a", "a", d.id);
  synced_file("d/b", "b", d.id);
  std::filesystem::create_symlink("a", abs("d/0-link"));
  write("d/b", "edited");
  auto stopped = run_and_record(op::DeleteLocal{d.id});
  ASSERT_TRUE(stopped.stop().is<Stop::Reject>()) << describe(stopped);
  EXPECT_EQ(rejected(stopped).removed, (Names{"d/a"}));
  EXPECT_EQ(listing("d"), (Names{"0-link", "b"}));
  EXPECT_NE(view().synced.find(d.id), nullptr);
}

// A synced folder swapped for a link since the plan: the removal below it
// reaches nothing outside the drive folder, not even an empty folder.
TEST_F(LocalKinds, FolderRemovalNeverPassesThroughALink) {
  drive::testing::TempDir outside;
  std::filesystem::create_directory(outside / "s");
  NodeState d = synced_folder("d", root);
  NodeState s = synced_folder("d/s", d.id);
  std::filesystem::remove_all(abs("d"));
  std::filesystem::create_directory_symlink(outside.path(), abs("d"));
  auto refused = run_and_record(op::DeleteLocal{s.id});
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(std::filesystem::is_directory(outside / "s"));
  EXPECT_TRUE(std::filesystem::is_symlink(abs("d")));
  EXPECT_NE(view().synced.find(s.id), nullptr);
}

TEST_F(LocalKinds, ConflictCopyStopsAndRecords) {
  NodeState gone;
  gone.parent_id = root;
  EXPECT_EQ(describe(run(op::ConflictCopy{gone, gone, "c"})), "defer:conflicting file is gone:changed");
  NodeState local = scanned_file("f.txt", "mine", root);
  std::filesystem::remove(abs("f.txt"));
  EXPECT_EQ(describe(run(op::ConflictCopy{local, local, "c"})), "defer:conflicting file is gone:changed");

  local = scanned_file("f.txt", "mine", root);
  write("f (copy).txt", "taken");
  NodeState remote;
  auto done = run_and_record(op::ConflictCopy{remote, local, "f (copy).txt"});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("f (copy) 2.txt"), "mine");
  EXPECT_FALSE(there("f.txt"));
  View v = view();
  const IndexEntry& copy = v.index.at("f (copy) 2.txt");
  EXPECT_NE(copy.id, local.id);
  EXPECT_EQ(copy.conflict_of, remote.id);
  EXPECT_EQ(copy.conflict_reason, "edit");
  EXPECT_EQ(copy.content_hash, local.content_hash);
  EXPECT_EQ(v.local.find(local.id), nullptr);
  EXPECT_EQ(v.local.find(copy.id)->name, "f (copy) 2.txt");
  EXPECT_EQ(v.index.count("f.txt"), 0u);
}

// The copy keeps the scanned size, time and inode: a file edited after the
// scan then looks changed to the next scan instead of vouching for the old
// hash, which would stop its upload for good.
TEST_F(LocalKinds, ConflictCopyKeepsTheScannedStat) {
  NodeState local = scanned_file("f", "scanned", root);
  const IndexEntry scanned = view().index.at("f");
  write("f", "edited after the scan, longer");
  auto done = run(op::ConflictCopy{NodeState{}, local, "f copy"});
  ASSERT_TRUE(done.ok()) << describe(done);
  const IndexEntry& copy = done->entries.at(0);
  EXPECT_EQ(copy.path, "f copy");
  EXPECT_EQ(copy.size, scanned.size);
  EXPECT_EQ(copy.mtime_ns, scanned.mtime_ns);
  EXPECT_EQ(copy.inode, scanned.inode);
  EXPECT_NE(static_cast<std::uint64_t>(copy.size), must(disk->stat("f copy"))->size);
}

TEST_F(LocalKinds, ConflictRenameStopsAndMarks) {
  EXPECT_EQ(describe(run(op::ConflictRename{NodeId(), "x", NodeId(), ConflictReason::Name})),
            "defer:renamed item is gone:changed");
  NodeState gone = scanned_file("g", "g", root);
  std::filesystem::remove(abs("g"));
  EXPECT_EQ(describe(run(op::ConflictRename{gone.id, "x", NodeId(), ConflictReason::Name})),
            "defer:renamed item is gone:changed");

  NodeState fresh = scanned_file("Report", "new here", root);
  write("report", "taken");
  const NodeId other;
  auto done = run_and_record(op::ConflictRename{fresh.id, "report", other, ConflictReason::Name});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("report 2"), "new here");
  View v = view();
  EXPECT_EQ(v.index.at("report 2").conflict_of, other);
  EXPECT_EQ(v.index.at("report 2").conflict_reason, "name");
  EXPECT_EQ(v.local.find(fresh.id)->name, "report 2");

  // A synced item gets no conflict marks.
  NodeState old = synced_file("old", "o", root);
  auto renamed = run_and_record(op::ConflictRename{old.id, "older", other, ConflictReason::Edit});
  ASSERT_TRUE(renamed.ok());
  EXPECT_FALSE(view().index.at("older").conflict_of.has_value());
}

TEST_F(LocalKinds, BookkeepingKindsTouchNothing) {
  NodeState f = scanned_folder("f", root);
  NodeState child = scanned_file("f/c", "c", f.id);
  NodeState remote = f;
  remote.id = NodeId();
  remote.version = 3;
  auto adopted = run_and_record(op::Adopt{f, remote});
  ASSERT_TRUE(adopted.ok()) << describe(adopted);
  View v = view();
  EXPECT_EQ(v.local.find(f.id), nullptr);
  EXPECT_EQ(v.local.find(remote.id)->name, "f");
  EXPECT_EQ(v.local.find(child.id)->parent_id, remote.id);
  EXPECT_EQ(v.index.at("f").id, remote.id);
  EXPECT_EQ(*v.synced.find(remote.id), remote);

  EXPECT_EQ(describe(run(op::Adopt{f, remote})), "defer:adopted item moved:changed");

  EXPECT_EQ(run(op::MarkSynced{child}).value(), Outcome{}.upsert(Tree::Synced, child));
  EXPECT_EQ(run(op::ForgetSynced{child.id}).value(), Outcome{}.remove_node(Tree::Synced, child.id));
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::GetNode), 0u);
}

TEST_F(LocalKinds, FreeSiblingNumbersTakenNames) {
  auto steps = executor();
  EXPECT_EQ(steps.free_sibling("", "a.txt").value(), "a.txt");
  write("a.txt", "");
  write("a 2.txt", "");
  EXPECT_EQ(steps.free_sibling("", "a.txt").value(), "a 3.txt");
  write(".profile", "");
  EXPECT_EQ(steps.free_sibling("", ".profile").value(), ".profile 2");
  std::filesystem::create_directory(abs("d"));
  write("d/README", "");
  EXPECT_EQ(steps.free_sibling("d", "README").value(), "d/README 2");
}

TEST_F(LocalKinds, UnchangedAnswersFromTheIndexOrByHashing) {
  NodeState f = scanned_file("f", "content", root);
  View v = view();
  const auto right = ContentHash::of(std::string_view("content"));
  EXPECT_TRUE(LocalSteps::unchanged(*disk, v.index, "f", right).value());
  EXPECT_FALSE(LocalSteps::unchanged(*disk, v.index, "f", std::nullopt).value());
  // The index vouches while size, time and inode agree: no reading.
  Index lying = v.index;
  IndexEntry lie = lying.at("f");
  lie.content_hash = ContentHash::of(std::string_view("other"));
  lying.insert_or_assign(lie);
  EXPECT_TRUE(LocalSteps::unchanged(*disk, lying, "f", ContentHash::of(std::string_view("other"))).value());
  write("f", "changed!");
  EXPECT_FALSE(LocalSteps::unchanged(*disk, v.index, "f", right).value());
  EXPECT_TRUE(LocalSteps::unchanged(*disk, v.index, "f", ContentHash::of(std::string_view("changed!"))).value());
  EXPECT_FALSE(LocalSteps::unchanged(*disk, v.index, "missing", right).value());
  std::filesystem::create_directory(abs("dir"));
  EXPECT_FALSE(LocalSteps::unchanged(*disk, v.index, "dir", right).value());
  (void)f;
}

// A placed file keeps its hash only while it still has the stat that the
// flushed temporary file had.
TEST_F(LocalKinds, PlacedRecordsTheHashOnlyForTheFlushedFile) {
  write("f", "bytes");
  const FileStat flushed = *must(disk->stat("f"));
  const auto hash = ContentHash::of(std::string_view("bytes"));
  const NodeId id;
  EXPECT_EQ(LocalSteps::placed(*disk, "f", id, hash, flushed)->content_hash, hash);
  FileStat other = flushed;
  other.mtime_ns += 1;
  auto entry = LocalSteps::placed(*disk, "f", id, hash, other);
  EXPECT_FALSE(entry->content_hash.has_value());
  EXPECT_EQ(entry->size, 5);
  EXPECT_EQ(describe(LocalSteps::placed(*disk, "gone", id, hash, flushed)), "defer:file vanished after it was written:changed");
}

TEST_F(LocalKinds, FolderFlush) {
  std::filesystem::create_directory(abs("d"));
  EXPECT_TRUE(disk->flush_dir("d").ok());
  EXPECT_TRUE(disk->flush_dir("").ok());
  EXPECT_FALSE(disk->flush_dir("missing").ok());
}

}  // namespace
}  // namespace drive::executor_testing
