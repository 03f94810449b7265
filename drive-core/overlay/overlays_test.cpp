/*
 * Drives the overlay registry on a simulated clock and checks the batches it hands out. Most tests
 * attach a folder, replace or settle its table, then take a batch and compare its paths, roots
 * flag and reset flag, in that order. Taking a batch also empties the queue, so a second take that
 * returns none proves that nothing more was queued. The last two tests schedule changes on the
 * clock to pin down when a wait ends.
 */
#include "drive/overlay/overlays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace drive {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'700'000'000'000;

// Registry on a simulated clock: waits jump to the next scheduled change.
struct Registry {
  // Shared with the registry below and declared first, because members are initialised in order of
  // declaration.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(/*auto_advance=*/true);
  Overlays overlays{clock};

  // The time counts from the clock's start, not from the present moment.
  void at(milliseconds t, std::function<void()> f) { clock->schedule(clock->start() + t, std::move(f)); }
  milliseconds now() const { return std::chrono::duration_cast<milliseconds>(clock->elapsed()); }
  // Takes what is queued now (the 250 ms wait is simulated).
  std::optional<overlay::Batch> take() { return overlays.next_batch(milliseconds(0)); }
};

// A table whose index holds the given paths (folders for every parent).
PathStates table(const NodeId& root, const std::vector<std::string>& files, const std::vector<std::string>& excluded = {},
                 const std::set<std::string>& errors = {}) {
  NodeMap local, synced;
  Index index;
  Pins pins;
  std::map<std::string, NodeId> ids;
  // A std::function rather than a plain lambda, since it calls itself to create missing parents.
  std::function<NodeId(const std::string&, NodeKind)> add = [&](const std::string& path, NodeKind kind) {
    // A path seen before keeps its id, so files in one folder share a single parent node.
    if (auto it = ids.find(path); it != ids.end()) return it->second;
    auto slash = path.rfind('/');
    NodeId parent = slash == std::string::npos ? root : add(path.substr(0, slash), NodeKind::Folder);
    NodeId id;
    local[id] = NodeState{id, parent, slash == std::string::npos ? path : path.substr(slash + 1), kind, {}, {}, 0};
    index.insert_or_assign(IndexEntry{path, id, kind, 0, 0, {}, {}, {}, {}});
    return ids[path] = id;
  };
  for (const auto& f : files) add(f, NodeKind::File);
  for (const auto& e : excluded) {
    // The excluded folder is indexed as well as pinned, which lets locate report its node.
    NodeId id = add(e, NodeKind::Folder);
    pins[id] = Pin{id, PinKind::Excluded, 0, 0};
  }
  Signals s;
  s.errors = errors;
  // With no operations passed, the time has no influence on the result.
  return PathStates::build({root, local, synced, index, pins}, {}, s, kNow);
}

TEST(Overlays, NestedDriveFoldersLocateInTheInnermost) {
  Registry r;
  NamespaceId work, team;
  // Both roots contain the paths under Team; "/home/u/Work" has 12 characters and
  // "/home/u/Work/Team" 17, so the longer one must win.
  r.overlays.attach(work, "/home/u/Work");
  r.overlays.attach(team, "/home/u/Work/Team");
  r.overlays.replace(team, table(root_of(team), {"plan/a.txt"}, {"old"}));

  auto in_team = r.overlays.locate("/home/u/Work/Team/plan/a.txt");
  ASSERT_TRUE(in_team);
  EXPECT_EQ(in_team->namespace_id, team);
  EXPECT_EQ(in_team->path, "plan/a.txt");
  EXPECT_EQ(in_team->kind, NodeKind::File);
  EXPECT_TRUE(in_team->node.has_value());
  EXPECT_TRUE(in_team->parent.has_value());
  // The parent is the node of "plan", one level below the drive folder.
  EXPECT_NE(in_team->parent, root_of(team));
  EXPECT_EQ(in_team->state, PathState::Synced);
  EXPECT_EQ(in_team->excluded_folder, std::nullopt);

  auto top = r.overlays.locate("/home/u/Work/Team/plan");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->parent, root_of(team)) << "directly in the drive folder";
  EXPECT_EQ(top->kind, NodeKind::Folder);

  auto left_out = r.overlays.locate("/home/u/Work/Team/old/x");
  ASSERT_TRUE(left_out);
  // "old/x" is not in the index, yet the walk up its ancestors still finds the excluded folder
  // "old".
  EXPECT_EQ(left_out->excluded_folder, r.overlays.locate("/home/u/Work/Team/old")->node);
  EXPECT_EQ(left_out->state, std::nullopt) << "the table does not know old/x";
  EXPECT_EQ(left_out->node, std::nullopt);

  auto folder = r.overlays.locate("/home/u/Work");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->namespace_id, work);
  EXPECT_EQ(folder->path, "");
  EXPECT_EQ(folder->node, root_of(work));
  EXPECT_EQ(folder->kind, NodeKind::Folder);
  EXPECT_EQ(folder->parent, std::nullopt);
  // The drive folder has a state even when its table is empty.
  EXPECT_EQ(folder->state, PathState::Synced);

  // Work's table is empty: a path in it is located but knows nothing.
  auto unknown = r.overlays.locate("/home/u/Work/a/b");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->namespace_id, work);
  EXPECT_EQ(unknown->node, std::nullopt);
  // The parent would be "a", which the empty table does not know either.
  EXPECT_EQ(unknown->parent, std::nullopt);
  EXPECT_EQ(r.overlays.lookup("/home/u/Work/a/b"), std::nullopt);

  // "Workshop" begins with the text "Work" but is another path component, so no drive claims it.
  EXPECT_EQ(r.overlays.locate("/home/u/Workshop/a"), std::nullopt);
  EXPECT_EQ(r.overlays.lookup("/elsewhere"), std::nullopt);
}

TEST(Overlays, MoreThan512QueuedPathsBecomeOneReset) {
  Registry r;
  std::vector<std::string> rel;
  // One path more than the queue holds, so that both sides of the limit can be tried.
  for (int i = 0; i < 513; ++i) rel.push_back("f" + std::to_string(i));

  // Exactly 512 paths are kept, because only a larger count triggers the reset.
  r.overlays.publish("/d", std::vector<std::string>(rel.begin(), rel.begin() + 512));
  auto kept = r.take();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->paths.size(), 512u);
  EXPECT_FALSE(kept->reset);

  r.overlays.publish("/d", std::vector<std::string>(rel.begin(), rel.begin() + 512));
  r.overlays.publish("/d", std::vector<std::string>{"f0", "f1"});  // already queued: still 512
  // The 513th distinct path clears the queue and sets the reset flag.
  r.overlays.publish("/d", std::vector<std::string>{rel[512]});
  auto reset = r.take();
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->reset);
  EXPECT_TRUE(reset->paths.empty());
  EXPECT_EQ(r.take(), std::nullopt) << "the queue was emptied";
}

TEST(Overlays, ResetWithChangedPathsGivesAResetWithoutPaths) {
  Registry r;
  r.overlays.publish("/d", std::vector<std::string>{"a"});
  r.overlays.publish("/d", std::nullopt);
  // This path arrives after the reset and does enter the queue, but the batch leaves it out
  // because the reset flag is set.
  r.overlays.publish("/d", std::vector<std::string>{"b"});
  EXPECT_EQ(r.take(), (overlay::Batch{{}, false, true}));
}

TEST(Overlays, PathsComeInComponentOrderAndTheRootForTheEmptyPath) {
  Registry r;
  r.overlays.publish("/home/u/a", std::vector<std::string>{"b", ""});
  // Compared as plain text, "a-b" would sort before "a/b", since '-' is less than '/'. Compared by
  // component, "a" comes before "a-b", so everything inside "a" goes first.
  r.overlays.publish("/home/u/a-b", std::vector<std::string>{""});
  r.overlays.publish("/home/u/a", std::vector<std::string>{"b"});
  auto batch = r.take();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->paths, (std::vector<fs::path>{"/home/u/a", "/home/u/a/b", "/home/u/a-b"}));
  r.overlays.publish("/d", std::vector<std::string>{});
  EXPECT_EQ(r.take(), std::nullopt) << "an empty list queues nothing";
}

TEST(Overlays, AttachDetachAndClearQueueRootsChangesOnlyWhenSomethingChanged) {
  Registry r;
  NamespaceId a, b;
  r.overlays.attach(a, "/d/a");
  r.overlays.replace(a, table(root_of(a), {"x"}));
  // One batch carries both the new root and the new path. The drive folder itself is not listed,
  // as it was Synced before and after.
  EXPECT_EQ(r.take(), (overlay::Batch{{"/d/a/x"}, true, false}));

  r.overlays.attach(a, "/d/a/");  // the same folder: nothing, the table stays
  EXPECT_EQ(r.take(), std::nullopt);
  EXPECT_EQ(r.overlays.lookup("/d/a/x"), PathState::Synced);

  r.overlays.detach(b);
  NamespaceId empty_ns;
  // A second registry is needed to clear an empty one, because the first still has a folder
  // attached.
  Overlays empty{r.clock};
  empty.clear();
  EXPECT_EQ(r.take(), std::nullopt);
  EXPECT_EQ(empty.next_batch(milliseconds(0)), std::nullopt);

  r.overlays.attach(b, "/d/b");
  // The roots come in id order, and either generated id may be the smaller.
  EXPECT_EQ(r.overlays.roots(), (a < b ? std::vector<fs::path>{"/d/a", "/d/b"} : std::vector<fs::path>{"/d/b", "/d/a"}));
  r.overlays.attach(a, "/d/elsewhere");  // another folder: a fresh table
  EXPECT_EQ(r.overlays.lookup("/d/elsewhere/x"), std::nullopt);
  // Two attaches since the last take merge into one roots flag, and no paths of the old folder are
  // listed.
  EXPECT_EQ(r.take(), (overlay::Batch{{}, true, false}));

  r.overlays.clear();
  EXPECT_TRUE(r.overlays.roots().empty());
  EXPECT_EQ(r.take(), (overlay::Batch{{}, true, false}));
  r.overlays.replace(a, table(root_of(a), {"x"}));  // not attached: dropped
  EXPECT_EQ(r.take(), std::nullopt);
}

TEST(Overlays, ReplaceQueuesOnlyChangedBadgesAndAResetForNewExclusions) {
  Registry r;
  NamespaceId ns;
  r.overlays.attach(ns, "/d");
  r.overlays.replace(ns, table(root_of(ns), {"a/x", "a/y"}));
  // Discards the batch from the setup, so that the next take shows only what follows.
  r.take();

  // The helper makes new node ids on each call, but the comparison looks at paths and states, so
  // the tables still count as equal.
  r.overlays.replace(ns, table(root_of(ns), {"a/x", "a/y"}));
  EXPECT_EQ(r.take(), std::nullopt) << "an equal table queues nothing";

  r.overlays.replace(ns, table(root_of(ns), {"a/x", "a/y"}, {}, {"a/y"}));
  // The error on "a/y" shows through on "a" and on the drive folder; "a/x" keeps its badge and is
  // absent.
  EXPECT_EQ(r.take(), (overlay::Batch{{"/d", "/d/a", "/d/a/y"}, false, false}));

  // The set of excluded folders now differs, so no list of paths is computed and a reset is queued
  // instead.
  r.overlays.replace(ns, table(root_of(ns), {"a/x", "a/y"}, {"a"}, {"a/y"}));
  EXPECT_EQ(r.take(), (overlay::Batch{{}, false, true}));
}

TEST(Overlays, SettleQueuesTheChangedAbsolutePaths) {
  Registry r;
  NamespaceId ns, other;
  r.overlays.attach(ns, "/d");
  r.overlays.replace(ns, table(root_of(ns), {"a/x"}));
  r.take();
  r.overlays.settle(ns, "a/x", PathState::Error, {});
  EXPECT_EQ(r.overlays.lookup("/d/a/x"), PathState::Error);
  // The drive folder takes on the error from the file two levels below it.
  EXPECT_EQ(r.overlays.lookup("/d"), PathState::Error);
  EXPECT_EQ(r.take(), (overlay::Batch{{"/d", "/d/a", "/d/a/x"}, false, false}));
  r.overlays.settle(other, "a/x", PathState::Error, {});  // not attached
  EXPECT_EQ(r.take(), std::nullopt);
}

TEST(Overlays, NextBatchWaitsForTheFirstChangeThenCoalesces250Ms) {
  Registry r;
  // Nothing queued: none once the time-out has passed.
  EXPECT_EQ(r.overlays.next_batch(seconds(1)), std::nullopt);
  EXPECT_EQ(r.now(), seconds(1));

  auto change = [&r](std::string rel) {
    // Publishing needs the queue lock, so this can run during the coalescing sleep only because
    // next_batch does not hold the lock there.
    return [&r, rel] { r.overlays.publish("/d", std::vector<std::string>{rel}); };
  };
  r.at(milliseconds(1400), change("first"));
  r.at(milliseconds(1600), change("within"));
  r.at(milliseconds(1640), change("edge"));
  r.at(milliseconds(1700), change("later"));
  // The wait starts at 1000 ms and ends with the change at 1400 ms. The sleep then lasts until
  // 1650 ms, which takes in the changes at 1600 and 1640 but not the one at 1700.
  auto batch = r.overlays.next_batch(seconds(1));
  ASSERT_TRUE(batch);
  EXPECT_EQ(r.now(), milliseconds(1650)) << "250 ms after the first change";
  EXPECT_EQ(batch->paths, (std::vector<fs::path>{"/d/edge", "/d/first", "/d/within"}));
  // Starts at 1650 ms, wakes at 1700 ms and returns 250 ms later.
  batch = r.overlays.next_batch(seconds(1));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->paths, std::vector<fs::path>{"/d/later"});
  EXPECT_EQ(r.now(), milliseconds(1950)) << "250 ms after it arrived";
}

TEST(Overlays, AWaitWithoutLimitEndsOnlyOnAChangeOrARelease) {
  using std::chrono::minutes;
  Registry r;
  r.at(minutes(30), [&r] { r.overlays.release_consumer(); });
  // The longest possible time-out must not wrap round to a deadline in the past, which would end
  // this wait at once.
  EXPECT_EQ(r.overlays.next_batch(Duration::max()), std::nullopt);
  EXPECT_EQ(r.now(), minutes(30)) << "nothing ended the wait before the release";

  // A release while nobody waits ends the next wait at once, and only that one.
  r.overlays.release_consumer();
  EXPECT_EQ(r.overlays.next_batch(Duration::max()), std::nullopt);
  EXPECT_EQ(r.now(), minutes(30));
  r.at(minutes(50), [&r] { r.overlays.publish("/d", std::vector<std::string>{"x"}); });
  // The earlier release has been used up, so this call waits for the change at 50 minutes.
  auto batch = r.overlays.next_batch(Duration::max());
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->paths, std::vector<fs::path>{"/d/x"});
  EXPECT_EQ(r.now(), minutes(50) + milliseconds(250));
}

}  // namespace
}  // namespace drive
