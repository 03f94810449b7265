// File download through the service: blocks reused from the local copy,
// verification of every block and of the whole file, the temporary file
// that never outlives a stop, and the keep-offline budget.
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "drive/testing/fs_faults.h"
#include "executor_fixture.h"

namespace drive::executor_testing {
namespace {

// Kept free of the gtest base so that a table row can build a drive of its own in the middle of a
// test; Download below adds that base for the TEST_F cases.
class Downloads : public Drive {
 public:
  // No temporary file anywhere in the drive folder.
  bool clean() const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder->path())) {
      // Downloads write under this prefix first, as the rename step checked in
      // TheFileIsSyncedBeforeItIsPlaced shows, so a leftover is found by name alone, at any depth.
      if (e.path().filename().string().starts_with(".ulodrive-")) return false;
    }
    return true;
  }
  // A new remote file `name` in the root, not yet on disk.
  NodeState remote_only(const std::string& name, const std::string& content, std::size_t block = 0) {
    NodeState n = publish(root, name, content, std::nullopt, std::nullopt, block).node;
    // Only the remote tree learns of the file; the local and synced trees stay without it, which
    // is the state a CreateLocal starts from.
    record(Outcome{}.upsert(Tree::Remote, n));
    return n;
  }
  // A new revision of a synced file, published by another device.
  NodeState new_revision(const NodeState& synced, const std::string& content) {
    // Passing the synced id and revision makes this a successor of the same file. The local and
    // synced records keep the old revision until a download is recorded.
    NodeState n = publish(root, synced.name, content, synced.id, synced.revision_id).node;
    record(Outcome{}.upsert(Tree::Remote, n));
    return n;
  }
};

class Download : public ::testing::Test, public Downloads {};

TEST_F(Download, CreateLocalPlacesAVerifiedFile) {
  const std::string content = noise(50000, 4);
  NodeState n = remote_only("f.bin", content);
  auto done = run_and_record(op::CreateLocal{n});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("f.bin"), content);
  EXPECT_TRUE(clean());
  View v = view();
  const IndexEntry& e = v.index.at("f.bin");
  EXPECT_EQ(e.content_hash, n.content_hash);
  EXPECT_EQ(e.size, static_cast<std::int64_t>(content.size()));
  // The index must describe the file in its final place, so its inode is compared with a fresh
  // stat.
  EXPECT_EQ(e.inode, static_cast<std::int64_t>(*must(disk->stat("f.bin"))->inode));
  EXPECT_EQ(*v.synced.find(n.id), n);
  // The remote version goes to the synced record only; the local record starts at 0.
  EXPECT_EQ(v.local.find(n.id)->version, 0);
}

// The new name must reach the disk before the store says the item is
// there: each placing rename, and each folder made, is followed by a flush
// of the folder holding it.
TEST_F(Download, ANewEntryHasItsFolderFlushed) {
  NodeState fresh = remote_only("new.bin", noise(20000, 9));
  NodeState kept = synced_file("kept.bin", noise(20000, 10), root);
  NodeState next = new_revision(kept, noise(20000, 11));
  NodeState made;
  made.id = NodeId::generate();
  made.parent_id = root;
  made.name = "made";
  made.kind = NodeKind::Folder;
  // One op for each way a name gets placed: a new file, a new revision over an existing file, and
  // a new folder.
  for (const Op& op : {Op(op::CreateLocal{fresh}), Op(op::Download{next}), Op(op::CreateLocal{made})}) {
    // Counted around the executor alone: the store flushes folders too.
    const std::uint64_t before = drive::testing::FsFaults::folder_flushes();
    auto done = run(op);
    const std::uint64_t after = drive::testing::FsFaults::folder_flushes();
    ASSERT_TRUE(done.ok()) << describe(done);
    // A lower bound, since extra flushes do no harm while a missing one fails.
    EXPECT_GE(after, before + 1) << op.kind_name();
    record(done.value());
  }
}

// A file's data is durable before its name takes it: the temporary file's
// writeback is started once written, it is synced, and only then renamed
// into place.
TEST_F(Download, TheFileIsSyncedBeforeItIsPlaced) {
  NodeState fresh = remote_only("new.bin", noise(20000, 12));
  NodeState kept = synced_file("kept.bin", noise(20000, 13), root);
  NodeState next = new_revision(kept, noise(20000, 14));
  for (const Op& op : {Op(op::CreateLocal{fresh}), Op(op::Download{next})}) {
    SCOPED_TRACE(op.kind_name());
    drive::testing::FsFaultsGuard guard;
    drive::testing::FsFaults::log_steps();
    auto done = run(op);
    // Copied and cleared before record runs, so the log holds the executor's steps and not the
    // store's.
    const std::vector<std::string> steps = drive::testing::FsFaults::steps();
    drive::testing::FsFaults::clear();
    ASSERT_TRUE(done.ok()) << describe(done);
    record(done.value());
    // Position of the first step with this prefix, or -1 when there is none.
    auto at = [&](const std::string& prefix) {
      auto it = std::find_if(steps.begin(), steps.end(), [&](const std::string& s) { return s.starts_with(prefix); });
      return it == steps.end() ? -1 : static_cast<int>(it - steps.begin());
    };
    const int placed = at("rename .ulodrive-");
    ASSERT_GE(placed, 0);
    const std::string& rename = steps[static_cast<std::size_t>(placed)];
    // The temporary name starts at 7, just past "rename ", and ends at the next space: "rename
    // .ulodrive-ab f" gives ".ulodrive-ab".
    const std::string name = rename.substr(7, rename.find(' ', 7) - 7);
    const int written = at("writeback " + name), synced = at("fsync " + name);
    // Needed because a missing step is -1 and would pass as early. A missing fsync needs no such
    // check: -1 cannot be greater than a found writeback.
    EXPECT_GE(written, 0);
    EXPECT_LT(written, synced);
    EXPECT_LT(synced, placed);
  }
}

TEST_F(Download, AnEmptyRevision) {
  // Zero bytes of content must still go all the way to a finished download.
  NodeState n = remote_only("empty", "");
  auto done = run(op::CreateLocal{n});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("empty"), "");
}

TEST_F(Download, BlocksTheLocalCopyHoldsAreReused) {
  std::string content = noise(120000, 5);
  NodeState f = synced_file("f", content, root);
  // Same length, new tail: the blocks before the last 3000 bytes can stay as they were, so old and
  // new revision share some.
  content.replace(content.size() - 3000, 3000, noise(3000, 6));
  NodeState next = new_revision(f, content);
  std::set<ContentHash> old_blocks;
  for (const BlockRef& b : chunks_of(read("f"))) old_blocks.insert(b.hash);
  std::set<ContentHash> missing;
  for (const BlockRef& b : chunks_of(content)) {
    if (!old_blocks.count(b.hash)) missing.insert(b.hash);
  }
  // Both guards matter: with nothing missing, or with everything missing, the checks below would
  // say nothing about reuse.
  ASSERT_FALSE(missing.empty());
  ASSERT_LT(missing.size(), chunks_of(content).size());

  auto done = run_and_record(op::Download{next});
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(read("f"), content);
  // Compared as sets because workers may fetch in any order; the count on the next line then rules
  // out fetching a block twice.
  EXPECT_EQ(std::set<ContentHash>(client->gets.begin(), client->gets.end()), missing);
  EXPECT_EQ(client->gets.size(), missing.size());
  View v = view();
  EXPECT_EQ(v.synced.find(f.id)->revision_id, next.revision_id);
  EXPECT_EQ(v.local.find(f.id)->content_hash, next.content_hash);
  EXPECT_EQ(v.index.at("f").content_hash, next.content_hash);
  EXPECT_TRUE(clean());
}

// The folder a batch has just made is renamed on disk while one of its
// files comes down: the download stops without leaving its temporary file
// in the renamed folder, and the next scan knows the folder by its id.
TEST_F(Download, AFolderRenamedDuringItsDownloadKeepsItsIdAndNoTemporaryFile) {
  NodeState f = remote_folder(root, "F").node;
  NodeState x = publish(f.id, "x.bin", noise(40000, 8)).node;
  record(Outcome{}.upsert(Tree::Remote, f).upsert(Tree::Remote, x));
  // Made through the executor and recorded, so the index already ties the folder to its id when
  // the rename comes.
  ASSERT_TRUE(run_and_record(op::CreateLocal{f}).ok());
  // Block workers fetch at once: one renames, the others wait for it.
  std::once_flag once;
  bool renamed = false;
  // Runs just before a block is fetched, so the rename lands after the download has begun and its
  // early checks have passed.
  client->before_get = [&] {
    std::call_once(once, [&] {
      std::filesystem::rename(abs("F"), abs("G"));
      renamed = true;
    });
  };
  auto stopped = run_and_record(op::CreateLocal{x});
  EXPECT_EQ(describe(stopped), "defer:file moved before download:changed");
  // Shows that the hook really ran and the stop did not come from an earlier check.
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(clean());
  EXPECT_TRUE(listing("G").empty());

  const View v = view();
  // The index passed in still lists the folder as F; the scan has to carry its id over to G.
  const LocalScan scanned = must(disk->scan(root, v.index));
  ASSERT_EQ(scanned.index.count("G"), 1u);
  EXPECT_EQ(scanned.index.at("G").id, f.id);
}

TEST_F(Download, StopsBeforeAnyBlockIsFetched) {
  NodeState f = synced_file("f", "v1", root);
  NodeState next = new_revision(f, "v2");
  // The disk no longer holds the synced content, so downloading over it would lose the edit.
  write("f", "edited here");
  EXPECT_EQ(describe(run(op::Download{next})), "defer:file changed on this device:changed");
  NodeState elsewhere = next;
  // A fresh id has no local record, hence no path to download to.
  elsewhere.id = NodeId();
  EXPECT_EQ(describe(run(op::Download{elsewhere})), "defer:file moved before download:changed");
  NodeState no_content = next;
  no_content.revision_id.reset();
  // Puts the synced content back, so that the missing revision is what stops this run and not the
  // edit.
  write("f", "v1");
  EXPECT_EQ(describe(run(op::Download{no_content})), "error:invalid value: f has no content");
  EXPECT_TRUE(client->gets.empty());
  EXPECT_EQ(read("f"), "v1");
}

TEST_F(Download, ACorruptBlockLeavesNothingInPlace) {
  NodeState n = remote_only("f", noise(40000, 8));
  // One bad answer is enough to end the download with an error, although later gets would be
  // served well.
  service->corrupt_next_block_gets(1);
  auto stopped = run(op::CreateLocal{n});
  const std::string text = describe(stopped);
  // The block's hash stands between these two parts, so only the start and the end are compared.
  EXPECT_TRUE(text.starts_with("error:remote: block ")) << text;
  EXPECT_TRUE(text.ends_with(" failed verification")) << text;
  EXPECT_FALSE(there("f"));
  EXPECT_TRUE(clean());
}

// Every stop after the temporary file was made removes it, and leaves the
// target as it was.
TEST_F(Download, TheTemporaryFileIsRemovedOnEveryStop) {
  struct Row {
    const char* name;
    // Each row sets up its own files and faults on the drive it is given, and returns the stop to
    // compare with `want`.
    std::function<Attempt<Outcome>(Downloads&)> go;
    std::string want;
  };
  const std::vector<Row> rows = {
      {"interrupted at a batch boundary",
       [](Downloads& t) {
         NodeState n = t.remote_only("f", noise(17 * 1000, 9), 1000);
         auto controls = std::make_shared<Controls>();
         // Marked from the first get on, yet 16 gets complete: the mark is looked at between
         // batches, so of the 17 blocks of 1000 bytes the last is not asked for.
         t.client->before_get = [&] { controls->interrupt(n.id); };
         View v = t.view();
         auto a = t.executor(4, nullptr, controls).run(v, t.pending(op::CreateLocal{n}));
         EXPECT_EQ(t.client->gets.size(), 16u);
         return a;
       },
       "defer:paused"},
      {"a worker throws",
       [](Downloads& t) {
         NodeState n = t.remote_only("f", noise(9000, 10));
         // The exception must come back from the worker as an ordinary error, with the cleanup
         // still done.
         t.client->before_get = [] { throw std::runtime_error("boom"); };
         return t.run(op::CreateLocal{n});
       },
       "error:remote: download worker panicked"},
      {"the gateway refuses",
       [](Downloads& t) {
         NodeState n = t.remote_only("f", noise(9000, 11));
         // Twenty refusals are queued so that parallel or repeated gets meet one as well.
         t.service->inject(fake::Endpoint::GetBlock, fake::Fault::reply(fake::Answer{500, "broken", "", std::nullopt}), 20);
         return t.run(op::CreateLocal{n});
       },
       "error:http 500 broken"},
      {"the whole file does not match",
       [](Downloads& t) {
         NodeState n = t.remote_only("f", noise(9000, 12));
         // Only the hash of the whole file is altered. The blocks still match their own hashes, so
         // it is the final check that has to catch this.
         n.content_hash = ContentHash::of(std::string_view("something else"));
         return t.run(op::CreateLocal{n});
       },
       "error:remote: f did not match its hash after download"},
      {"a file appeared during the download",
       [](Downloads& t) {
         NodeState n = t.remote_only("f", noise(9000, 13));
         // The name was free when the download began. Placing the file must not replace what took
         // the name since, so the new file survives with its content.
         t.client->before_get = [&] { t.write("f", "mine"); };
         auto a = t.run(op::CreateLocal{n});
         EXPECT_EQ(t.read("f"), "mine");
         return a;
       },
       "defer:a file appeared at that path:changed"},
      {"the file was edited during the download",
       [](Downloads& t) {
         NodeState f = t.synced_file("f", noise(9000, 14), t.root);
         NodeState next = t.new_revision(f, noise(9000, 15));
         // The target is overwritten after the first check, so it has to be checked again before
         // the rename; the edit stays in place.
         t.client->before_get = [&] { t.write("f", "edited meanwhile"); };
         auto a = t.run(op::Download{next});
         EXPECT_EQ(t.read("f"), "edited meanwhile");
         return a;
       },
       "defer:file changed on this device:changed"},
      {"the local copy changed under the reuse",
       [](Downloads& t) {
         std::string content = noise(40000, 16);  // one batch: reuse reads follow the fetch
         NodeState f = t.synced_file("f", content, t.root);
         const std::string before = content;
         content.replace(content.size() - 3000, 3000, noise(3000, 17));
         NodeState next = t.new_revision(f, content);
         t.client->before_get = [&] {
           std::string s = before;
           // Flips one bit near the start, in the part both revisions share. The length stays the
           // same, so only checking the reused bytes can reveal it.
           s[10] = static_cast<char>(s[10] ^ 1);
           t.write("f", s);
         };
         return t.run(op::Download{next});
       },
       "defer:local copy changed during download:changed"},
      {"the local copy got shorter under the reuse",
       [](Downloads& t) {
         std::string content = noise(120000, 18);
         NodeState f = t.synced_file("f", content, t.root);
         content.replace(content.size() - 3000, 3000, noise(3000, 19));
         NodeState next = t.new_revision(f, content);
         // Four bytes are left, so reading a reused block at its old offset runs past the end.
         // That surfaces as a read error, not as a changed file.
         t.client->before_get = [&] { t.write("f", "tiny"); };
         return t.run(op::Download{next});
       },
       "error:io: unexpected end of file"},
  };
  for (const Row& row : rows) {
    // A new drive for each row, so that hooks, queued faults and files do not carry over.
    Downloads t;
    EXPECT_EQ(describe(row.go(t)), row.want) << row.name;
    EXPECT_TRUE(t.clean()) << row.name;
  }
}

TEST_F(Download, TheBudgetPutsOffAFileThatDoesNotFit) {
  NodeState n = remote_only("f", noise(5000, 20));
  // 5000 bytes against a limit of 4000, with nothing used yet.
  auto budget = std::make_shared<Budget>(4000);
  View v = view();
  auto stopped = executor(4, budget).run(v, pending(op::CreateLocal{n}));
  ASSERT_FALSE(stopped.ok());
  ASSERT_TRUE(stopped.stop().is<Stop::Defer>());
  EXPECT_EQ(std::get<Stop::Defer>(stopped.stop().value), (StopDefer{"storage_full", 60'000, false}));
  // The refused size is left as a want for this drive, so a caller can learn how much room is
  // needed.
  EXPECT_EQ(budget->take_wanted(ns), 5000u);
  EXPECT_TRUE(client->gets.empty());
  EXPECT_FALSE(there("f"));
  EXPECT_TRUE(clean());

  auto roomy = std::make_shared<Budget>(0);
  // The same view serves again because the refused run changed nothing on disk or in the records.
  auto done = executor(4, roomy).run(v, pending(op::CreateLocal{n}));
  ASSERT_TRUE(done.ok()) << describe(done);
  // Without a limit the bytes placed are still counted.
  EXPECT_EQ(roomy->used(), 5000u);
}

TEST_F(Download, AManifestGoneWithItsNodeRejects) {
  NodeState n = remote_only("f", "content");
  // The service has trashed the node while the remote tree here still lists it, so the plan rests
  // on a stale record.
  must(service->remote_trash(ns, seeded.other_device, n.id));
  service->inject(fake::Endpoint::Manifest, fake::Fault::reply(fake::Answer{404, "not_found", "", std::nullopt}));
  // The reject carries the removal of that stale remote record, so recording it keeps the next
  // plan from trying the same download again.
  EXPECT_EQ(rejected(run(op::CreateLocal{n})), Outcome{}.remove_node(Tree::Remote, n.id));
  EXPECT_TRUE(clean());
}

}  // namespace
}  // namespace drive::executor_testing
