// File upload through the service: what is sent, how the work is split
// among block workers, and how a file that changes under the upload or a
// refused commit ends.
#include <map>
#include <set>
#include <stdexcept>

#include "executor_fixture.h"

namespace drive::executor_testing {
namespace {

class Upload : public ExecutorFixture {};

// The second file has the bytes of the first, already synced one. No PUT may happen, yet progress
// must reach the full size: blocks the service already holds count as done.
TEST_F(Upload, BlocksTheServiceHoldsAreNotSentAgain) {
  const std::string content = noise(60000, 7);
  synced_file("first", content, root);
  const auto before = service->counters().block_bytes_received;
  NodeState second = scanned_file("second", content, root);
  auto controls = std::make_shared<Controls>();
  View v = view();
  auto done = executor(4, nullptr, controls).run(v, pending(op::CreateRemote{second}));
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_EQ(service->counters().block_bytes_received, before);
  EXPECT_TRUE(client->puts.empty());
  auto progress = controls->progress(second.id);
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->done, progress->total);
  EXPECT_EQ(progress->total, content.size());
}

// Each row trips a different check made before the service is asked for missing blocks. The node
// `moved` is never recorded in the local tree, `stale` and `gone` no longer match the disk,
// `unhashed` has no hash to compare, and `paused` is interrupted.
TEST_F(Upload, StopsBeforeAnythingIsSent) {
  NodeState moved;
  moved.parent_id = root;
  moved.name = "nowhere";
  moved.content_hash = ContentHash::of(std::string_view("x"));
  NodeState stale = scanned_file("stale", "as scanned", root);
  write("stale", "edited since");
  NodeState gone = scanned_file("gone", "x", root);
  std::filesystem::remove(abs("gone"));
  NodeState unhashed = scanned_file("unhashed", "x", root);
  unhashed.content_hash.reset();
  // The local tree is overwritten too, so that the view and the operation agree that there is no
  // hash.
  record(Outcome{}.upsert(Tree::Local, unhashed));
  NodeState paused = scanned_file("paused", "x", root);
  auto controls = std::make_shared<Controls>();
  // The controls are shared by all rows, but the interrupt names one id, so the other rows still
  // reach their own checks.
  controls->interrupt(paused.id);

  struct Row {
    NodeState node;
    std::string want;
  };
  for (const Row& row : {Row{moved, "defer:file moved before upload:changed"},
                         Row{stale, "defer:file changed after it was scanned:changed"},
                         Row{gone, "defer:file is gone:changed"},
                         Row{unhashed, "defer:file changed after it was scanned:changed"},
                         Row{paused, "defer:paused"}}) {
    View v = view();
    EXPECT_EQ(describe(executor(4, nullptr, controls).run(v, pending(op::CreateRemote{row.node}))), row.want)
        << row.node.name;
  }
  // All rows use the same service, so one look at its counter covers them all.
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::MissingBlocks), 0u);
}

TEST_F(Upload, TooManyDistinctBlocksFailBeforeSending) {
  // The disk is replaced before the file is scanned, and chunks_of gets the same three sizes.
  // Otherwise the count in the expected message would not match what the executor finds.
  disk = std::make_unique<DiskFs>(folder->path(), 64, 128, 256);
  const std::string content = noise(1 << 20, 3);
  std::set<ContentHash> distinct;
  for (const BlockRef& b : chunks_of(content, 64, 128, 256)) distinct.insert(b.hash);
  // Guards the test's premise: with 4096 or fewer distinct blocks the refusal would not be
  // exercised.
  ASSERT_GT(distinct.size(), 4096u);
  NodeState big = scanned_file("big", content, root);
  EXPECT_EQ(describe(run(op::CreateRemote{big})),
            "error:invalid value: file has " + std::to_string(distinct.size()) +
                " distinct blocks, more than one upload allows");
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::MissingBlocks), 0u);
}

TEST_F(Upload, RetryUploadIsRetriedUpToThreeAttempts) {
  const fake::Answer retry{409, "retry_upload", "", std::nullopt};
  {
    NodeState f = scanned_file("twice", noise(30000, 1), root);
    // Two refusals leave the third attempt to succeed. The count of 3 below shows that each
    // attempt starts again by asking for the missing blocks, and the final revision still carries
    // the id of the operation.
    service->inject(fake::Endpoint::Commit, fake::Fault::reply(retry), 2);
    PendingOp p = pending(op::CreateRemote{f});
    View v = view();
    auto done = executor().run(v, p);
    ASSERT_TRUE(done.ok()) << describe(done);
    EXPECT_EQ(service->counters().requests_to(fake::Endpoint::MissingBlocks), 3u);
    EXPECT_EQ(service->node(ns, f.id)->revision->id, p.id.as<RevisionId>());
  }
  {
    NodeState g = scanned_file("never", noise(30000, 2), root);
    // Three refusals use up all the attempts, so the service's answer becomes the result and no
    // node is created.
    service->inject(fake::Endpoint::Commit, fake::Fault::reply(retry), 3);
    EXPECT_EQ(describe(run(op::CreateRemote{g})), "error:http 409 retry_upload");
    EXPECT_FALSE(service->node(ns, g.id).has_value());
  }
}

// The same answer has two meanings. For a known file it drops the node from the remote tree; for a
// new file it means that the folder is not there yet, so the work is put off.
TEST_F(Upload, CommitAnswered404) {
  NodeState f = synced_file("f", "v1", root);
  write("f", "v2");
  NodeState edited = f;
  edited.content_hash = ContentHash::of(std::string_view("v2"));
  // The tree and the disk entry both get the new hash, so the upload passes its local checks and
  // reaches the commit.
  record(Outcome{}.upsert(Tree::Local, edited).entry(must(disk->stat("f"))->entry("f", f.id, edited.content_hash)));
  const fake::Answer missing{404, "not_found", "", std::nullopt};
  service->inject(fake::Endpoint::Commit, fake::Fault::reply(missing));
  EXPECT_EQ(rejected(run(op::Upload{edited, f.revision_id})), Outcome{}.remove_node(Tree::Remote, f.id));
  NodeState fresh = scanned_file("new", "n", root);
  service->inject(fake::Endpoint::Commit, fake::Fault::reply(missing));
  EXPECT_EQ(describe(run(op::CreateRemote{fresh})), "defer:waiting for the folder");
}

// The file changes after it was chunked, while its blocks are being sent.
TEST_F(Upload, AFileChangedDuringTheUpload) {
  struct Row {
    const char* name;
    std::function<void(Drive&)> change;
    std::string want;
  };
  const std::vector<Row> rows = {
      {"bytes changed in place",
       [](Drive& t) {
         std::string s = t.read("f");
         // Flipping bits changes every byte but keeps the length, so the size alone cannot give
         // the change away.
         for (char& c : s) c = static_cast<char>(c ^ 0x5a);
         t.write("f", s);
       },
       "defer:file changed during upload:changed"},
      {"shortened", [](Drive& t) { t.write("f", "short"); }, "defer:file changed during upload:changed"},
      {"deleted", [](Drive& t) { std::filesystem::remove(t.abs("f")); }, "defer:file is gone:changed"},
  };
  for (const Row& row : rows) {
    // A new drive for each row starts the counters at zero and keeps one row's edits from the
    // next.
    Drive t;
    NodeState f = t.scanned_file("f", content_of_blocks(6), t.root);
    std::once_flag once;
    // The hook runs before each PUT, but the change must happen once: flipping the bytes a second
    // time would restore the original content.
    t.client->before_put = [&] { std::call_once(once, [&] { row.change(t); }); };
    EXPECT_EQ(describe(t.run(op::CreateRemote{f}, 1)), row.want) << row.name;
    EXPECT_EQ(t.service->counters().requests_to(fake::Endpoint::Commit), 0u) << row.name;
  }
}

// Worker i of n sends the missing hashes at i, i + n, ...; 0 counts as 1.
TEST_F(Upload, WorkersSplitTheMissingBlocks) {
  // With 17 blocks and 8 workers, worker 0 sends blocks 0, 8 and 16, and worker 1 sends 1 and 9.
  // Having more blocks than workers gives every worker something to send, which the thread count
  // below relies on.
  for (std::size_t setting : {std::size_t{0}, std::size_t{8}}) {
    Drive t;
    const std::string content = content_of_blocks(17);
    std::vector<ContentHash> order;
    for (const BlockRef& b : chunks_of(content)) order.push_back(b.hash);
    NodeState f = t.scanned_file("f", content, t.root);
    auto done = t.run(op::CreateRemote{f}, setting);
    ASSERT_TRUE(done.ok()) << describe(done);
    // PUTs are grouped by sending thread, in the order sent, which recovers each worker's list
    // without asking the executor.
    std::map<std::thread::id, std::vector<ContentHash>> by_thread;
    for (const auto& sent : t.client->puts) by_thread[sent.thread].push_back(sent.hash);
    const std::size_t n = setting == 0 ? 1 : setting;
    ASSERT_EQ(by_thread.size(), n) << setting;
    std::set<std::size_t> firsts;
    for (const auto& [thread, hashes] : by_thread) {
      // A worker is identified by the position of its first block, since thread ids say nothing
      // about its number.
      const auto first = static_cast<std::size_t>(std::find(order.begin(), order.end(), hashes[0]) - order.begin());
      firsts.insert(first);
      std::vector<ContentHash> expected;
      for (std::size_t at = first; at < order.size(); at += n) expected.push_back(order[at]);
      EXPECT_EQ(hashes, expected) << "setting " << setting << " worker " << first;
    }
    // Distinct starting positions show that no two threads walked the same list.
    EXPECT_EQ(firsts.size(), n);
    EXPECT_EQ(t.service->node(t.ns, f.id)->revision->content_hash, ContentHash::of(content));
  }
}

// The exception must come back as an ordinary error and prevent the commit, not bring down the
// process.
TEST_F(Upload, AWorkerThatThrowsEndsTheUpload) {
  NodeState f = scanned_file("f", content_of_blocks(5), root);
  client->before_put = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(describe(run(op::CreateRemote{f})), "error:remote: upload worker panicked");
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Commit), 0u);
}

TEST_F(Upload, ABlockRefusedByTheGatewayFailsTheUpload) {
  NodeState f = scanned_file("f", content_of_blocks(3), root);
  // Ten faults for three blocks cover the first PUT of each, with seven left over for repeats.
  service->inject(fake::Endpoint::PutBlock, fake::Fault::reply(fake::Answer{500, "broken", "", std::nullopt}), 10);
  EXPECT_EQ(describe(run(op::CreateRemote{f})), "error:http 500 broken");
}

}  // namespace
}  // namespace drive::executor_testing
