// After every engine step, also one whose commit is refused because another
// connection committed first or whose commit fails, the engine's View equals
// a fresh load of the store, and nothing of a failed step was written.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;

constexpr std::int64_t kNow = 1'700'000'000'000;

// Drops the value so that steps returning different Result types all fit the one signature check
// takes; the error is passed on unchanged.
template <class T>
Status status_of(Result<T> r) {
  if (!r) return r.take_error();
  return {};
}

// Each check commits to the same store, so the steps of a test build on one another and their
// order matters.
class Coherence : public DriveFixture {
 protected:
  // One folder and four files on the remote side give the pull five items, enough for the test to
  // claim a separate operation for each way of ending one.
  void SetUp() override {
    DriveFixture::SetUp();
    serve();
    NodeId docs = service->remote_create_folder(ns, seeded.other_device, root(), "Docs")->id;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
      ASSERT_TRUE(service->remote_write_file(ns, seeded.other_device, docs, name, name).ok());
    eng = engine();
  }

  // Runs `step` three times: once while another connection commits first,
  // once with a failing commit, once plainly; the View must match the store
  // after each, and the first two must fail.
  void check(const char* name, const std::function<Status()>& step) {
    SCOPED_TRACE(name);
    HookedStore& store = eng->store();
    bool reached = false;
    // The hook runs inside the step, just before its commit, so the other connection's commit
    // lands after the step has done its work on the older state. The counter keeps the names
    // apart: the first call adds "intruder 1", the next "intruder 2".
    store.before_commit = [&]() -> std::optional<Error> {
      reached = true;
      NodeState intruder = folder_node(root(), "intruder " + std::to_string(++intruders));
      commit_elsewhere([&](Staged& s) { s.upsert_node(Tree::Local, intruder); });
      return std::nullopt;
    };
    Status first = step();
    ASSERT_TRUE(reached) << "every step here writes";
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind(), ErrorKind::StoreChanged);
    // The fresh load contains the intruder, so undoing the step is not enough: the engine must
    // also have taken in the other connection's commit.
    EXPECT_EQ(eng->view(), fresh_view()) << "after a refused commit";

    reached = false;
    store.before_commit = [&]() -> std::optional<Error> {
      reached = true;
      return Error::database("disk I/O error");
    };
    // Read after the intruder's commit, so the comparison below covers the second run alone. A
    // second run that never reaches its commit may return any status, but it must still leave the
    // generation as it was.
    const std::int64_t gen = generation();
    Status second = step();
    if (reached) {
      ASSERT_FALSE(second.ok());
      EXPECT_EQ(second.error().to_string(), "database: disk I/O error");
    }
    EXPECT_EQ(generation(), gen);
    EXPECT_EQ(eng->view(), fresh_view()) << "after a failed commit";

    store.before_commit = nullptr;
    Status third = step();
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_EQ(eng->view(), fresh_view()) << "after the step";
  }

  std::unique_ptr<TestEngine> eng;
  int intruders = 0;
};

TEST_F(Coherence, EveryStepLeavesTheViewEqualToTheStore) {
  check("pull", [&] { return status_of(eng->pull()); });
  check("reconcile", [&] { return status_of(eng->reconcile(kNow)); });
  // Overwritten by each successful run, so after check it holds the operations of the third,
  // committed claim.
  std::vector<PendingOp> claimed;
  check("claim_due", [&]() -> Status {
    auto r = eng->claim_due(kNow, 256);
    if (r) claimed = *r;
    return status_of(std::move(r));
  });
  ASSERT_GE(claimed.size(), 5u);

  // No order is assumed among the claimed operations: if the first is not a CreateLocal, a made-up
  // folder node stands in.
  const NodeState done = claimed[0].payload.get_if<Op::CreateLocal>()
                             ? claimed[0].payload.get_if<Op::CreateLocal>()->node
                             : folder_node(root(), "x");
  // From here each outcome gets its own operation, claimed[0] to claimed[3], because check's third
  // run really commits it.
  check("complete", [&] {
    return eng->complete(claimed[0].id, Outcome{}
                                            .upsert(Tree::Local, done)
                                            .upsert(Tree::Synced, done)
                                            .entry(file_entry("done", done.id, 10)));
  });
  check("fail", [&] { return status_of(eng->fail(claimed[1].id, "http 503", kNow)); });
  check("release", [&] { return eng->release(claimed[2].id, kNow + 1000, "file changed on this device"); });
  NodeState gone = folder_node(root(), "gone");
  check("reject", [&] {
    return eng->reject(claimed[3].id, Outcome{}.upsert(Tree::Remote, gone), "version no longer matches", kNow);
  });
  check("retry_now", [&] { return status_of(eng->retry_now(kNow)); });
  check("recover", [&] { return status_of(eng->recover()); });

  NodeState scanned = file_node(root(), "scanned.txt");
  Index index{{"scanned.txt", file_entry("scanned.txt", scanned.id)}};
  check("replace_local", [&] { return status_of(eng->replace_local({scanned}, index)); });
  // Needs replace_local before it, which recorded the entry removed here.
  check("commit_local", [&] {
    return eng->commit_local(Outcome{}.remove_entry("scanned.txt"),
                             [&](Staged& s) { s.put_pin(Pin{scanned.id, PinKind::Cached, kNow, kNow}); });
  });
  check("reconcile again", [&] { return status_of(eng->reconcile(kNow + 1)); });
  check("bootstrap", [&] { return eng->bootstrap(); });
  check("pull_shared", [&] { return status_of(eng->pull_shared()); });
}

}  // namespace
}  // namespace drive
