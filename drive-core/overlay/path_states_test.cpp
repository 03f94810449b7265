/*
 * Checks state tables built from small in-memory drives, and the path helpers they depend on. A
 * Drive gathers nodes, index entries and pins by path, and its build method turns them, with a
 * list of operations and signals, into a table at one fixed time. The tests then read visible
 * states, own states or raw counters, depending on which layer they are about. Later tests update
 * tables in place or compare two of them, and the final ones cover ancestors, relative paths and
 * broken parent chains.
 */
#include "drive/overlay/path_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace drive {
namespace {

// Due times are given relative to this fixed moment, so limits can be tested to the millisecond.
constexpr std::int64_t kNow = 1'700'000'000'000;

// A drive's snapshot built from paths: parents are made as folders, every
// local item is in the local tree and the index.
struct Drive {
  NodeId root;
  NodeMap local, synced;
  Index index;
  Pins pins;
  std::map<std::string, NodeId> by_path;

  NodeId add(const std::string& path, NodeKind kind = NodeKind::File) {
    // A known path returns its existing id and the requested kind is ignored, so a file has to be
    // added before anything treats it as a folder, or the reverse.
    if (auto it = by_path.find(path); it != by_path.end()) return it->second;
    auto slash = path.rfind('/');
    // Creates missing parents first, since the child needs its parent's id.
    NodeId parent = slash == std::string::npos ? root : add(path.substr(0, slash), NodeKind::Folder);
    NodeId id;
    local[id] = NodeState{id, parent, slash == std::string::npos ? path : path.substr(slash + 1), kind, {}, {}, 0};
    index.insert_or_assign(IndexEntry{path, id, kind, 0, 0, {}, {}, {}, {}});
    by_path[path] = id;
    return id;
  }
  NodeId folder(const std::string& path) { return add(path, NodeKind::Folder); }
  // Adds the file if needed. Tests hold on to this reference while adding more nodes, so the map
  // has to leave its elements in place.
  const NodeState& node(const std::string& path) { return local.at(add(path)); }
  void exclude(const std::string& path) {
    // The empty path pins the root, which excludes the whole drive.
    NodeId id = path.empty() ? root : folder(path);
    pins[id] = Pin{id, PinKind::Excluded, 0, 0};
  }
  // The path must have been added already. Any id will do, because only the presence of
  // conflict_of counts.
  void conflicted(const std::string& path) {
    IndexEntry e = index.at(path);
    e.conflict_of = NodeId();
    index.insert_or_assign(std::move(e));
  }

  overlay::ViewRef view() const { return {root, local, synced, index, pins}; }
  PathStates build(const std::vector<PendingOp>& ops, const Signals& signals = {}) const {
    return PathStates::build(view(), ops, signals, kNow);
  }
};

// The due time is an offset from kNow, and zero means due immediately.
PendingOp queued(Op op, std::int64_t due_in_ms = 0, OpState state = OpState::Pending) {
  PendingOp p;
  p.payload = std::move(op);
  p.state = state;
  p.next_attempt_at = kNow + due_in_ms;
  return p;
}

TEST(PathStates, OnlyKnownPathsHaveAStateAndTheRootAlwaysHasOne) {
  Drive d;
  d.add("docs/a.txt");
  PathStates t = d.build({});
  EXPECT_EQ(t.state(""), PathState::Synced);
  EXPECT_EQ(t.state("docs"), PathState::Synced);
  EXPECT_EQ(t.state("docs/a.txt"), PathState::Synced);
  EXPECT_EQ(t.state("docs/b.txt"), std::nullopt);
  // Even a table that was never built answers for the root.
  EXPECT_EQ(PathStates().state(""), PathState::Synced);
}

TEST(PathStates, OwnStateOfAnOperationFirstRuleWins) {
  struct Case {
    const char* what;
    // A function rather than a finished operation, because each case builds its node in a drive of
    // its own.
    std::function<Op(Drive&)> op;
    std::int64_t due_in_ms;
    OpState state;
    Signals signals;
    std::optional<PathState> expected;  // of "d/x"; none: no own state
  };
  auto upload = [](Drive& d) { return Op(Op::Upload{d.node("d/x"), std::nullopt}); };
  auto download = [](Drive& d) { return Op(Op::Download{d.node("d/x")}); };
  // Makes "d/x" a folder, unlike the file variant below, to show that held uploads do not stop
  // folders.
  auto new_folder = [](Drive& d) { return Op(Op::CreateRemote{d.local.at(d.folder("d/x"))}); };
  auto new_file = [](Drive& d) { return Op(Op::CreateRemote{d.node("d/x")}); };
  auto restore_file = [](Drive& d) { return Op(Op::RestoreRemote{d.node("d/x")}); };
  auto evict = [](Drive& d) { return Op(Op::Evict{d.add("d/x")}); };
  Signals stalled, held, read_only, read_only_stalled;
  stalled.stalled = true;
  held.uploads_held = true;
  read_only.read_only_drive = true;
  read_only_stalled.read_only_drive = read_only_stalled.stalled = true;
  using S = PathState;
  // Each row fails if a rule is moved. The row due in 60 seconds but in flight stays Syncing
  // because that rule precedes the due time, and the stalled download is Waiting although it is in
  // flight. The rows at 1000 and 1001 ms sit on either side of the slack.
  const Case cases[] = {
      {"due now", upload, 0, OpState::Pending, {}, S::Syncing},
      {"due exactly 1000 ms later", upload, 1000, OpState::Unresolved, {}, S::Syncing},
      {"due 1001 ms later", upload, 1001, OpState::Unresolved, {}, S::Waiting},
      {"in flight, due later", upload, 60'000, OpState::InFlight, {}, S::Syncing},
      {"stalled", download, 0, OpState::InFlight, stalled, S::Waiting},
      {"held: upload", upload, 0, OpState::Pending, held, S::Waiting},
      {"held: new file", new_file, 0, OpState::Pending, held, S::Waiting},
      {"held: restored file", restore_file, 0, OpState::Pending, held, S::Waiting},
      {"held: new folder", new_folder, 0, OpState::Pending, held, S::Syncing},
      {"held: download", download, 0, OpState::Pending, held, S::Syncing},
      {"read-only: new folder", new_folder, 0, OpState::Pending, read_only, S::ReadOnly},
      {"read-only: new file", new_file, 0, OpState::Pending, read_only, S::ReadOnly},
      {"read-only: download", download, 0, OpState::Pending, read_only, S::Syncing},
      {"read-only beats stalled", upload, 0, OpState::Pending, read_only_stalled, S::ReadOnly},
      {"evict", evict, 0, OpState::Pending, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Drive d;
    PathStates t = d.build({queued(c.op(d), c.due_in_ms, c.state)}, c.signals);
    // Reads the own state, since state() would report Synced for the evicted file and hide that
    // the operation gave it none.
    auto own = t.own().find("d/x");
    EXPECT_EQ(own == t.own().end() ? std::nullopt : std::optional(own->second), c.expected) << c.what;
  }
}

TEST(PathStates, TwoOperationsOnOnePathGiveTheMoreSevereState) {
  Drive d;
  const NodeState& x = d.node("x");
  // At 1000 ms the move is still Syncing, like the upload. One millisecond later it is Waiting,
  // which is more severe and decides the result.
  EXPECT_EQ(d.build({queued(Op::Upload{x, std::nullopt}, 0), queued(Op::MoveRemote{x.id, d.root, "x", 0}, 1000)})
                .state("x"),
            PathState::Syncing);
  EXPECT_EQ(d.build({queued(Op::Upload{x, std::nullopt}, 0), queued(Op::MoveRemote{x.id, d.root, "x", 0}, 1001)})
                .state("x"),
            PathState::Waiting);
}

TEST(PathStates, FoldersShowTheMostSevereStateBelowThem) {
  Drive d;
  d.add("a/b/ok.txt");
  const NodeState& late = d.node("a/b/late.txt");
  const NodeState& now = d.node("a/now.txt");
  // "a" counts one Waiting path through "a/b" and one Syncing path of its own, so its counters are
  // {1, 1, 0, 0, 0} and the higher slot wins.
  PathStates t = d.build({queued(Op::Upload{late, std::nullopt}, 5000), queued(Op::Upload{now, std::nullopt}, 0)});
  EXPECT_EQ(t.state("a/b/ok.txt"), PathState::Synced);
  EXPECT_EQ(t.state("a/b"), PathState::Waiting);
  EXPECT_EQ(t.state("a"), PathState::Waiting) << "waiting outranks the syncing child";
  EXPECT_EQ(t.state(""), PathState::Waiting);
  // A file with nothing below it has no counter entry.
  EXPECT_FALSE(t.counts().count("a/b/ok.txt"));

  // A folder with an own state and a conflicted file below.
  Drive e;
  const NodeState& docs = e.local.at(e.folder("docs"));
  e.add("docs/c.txt");
  e.conflicted("docs/c.txt");
  PathStates u = e.build({queued(Op::CreateRemote{docs}, 0)});
  // The folder's own state is Syncing, and the conflict counted below it is more severe.
  EXPECT_EQ(u.state("docs"), PathState::Conflict);
  // Clearing the file's state also removes it from the counters, which uncovers the folder's own
  // state.
  u.set_own("docs/c.txt", std::nullopt);
  EXPECT_EQ(u.state("docs"), PathState::Syncing);
  EXPECT_EQ(u.state(""), PathState::Syncing);
}

TEST(PathStates, ExcludedFoldersShowOnlyConflictsAndErrorsBelowThem) {
  Drive d;
  d.exclude("ex");
  const NodeState& up = d.node("ex/up.txt");
  const NodeState& down = d.node("ex/down.txt");
  d.add("ex/idle.txt");
  // Only a waiting upload below: the folder stays excluded; the download
  // under the excluded folder is not counted at all.
  PathStates t = d.build({queued(Op::Upload{up, std::nullopt}, 5000), queued(Op::Download{down}, 0)});
  // Waiting is milder than Conflict, so it does not replace the excluded badge.
  EXPECT_EQ(t.state("ex"), PathState::Excluded);
  EXPECT_EQ(t.state("ex/up.txt"), PathState::Waiting) << "an upward operation still counts there";
  EXPECT_EQ(t.state("ex/down.txt"), PathState::Excluded);
  EXPECT_EQ(t.state("ex/idle.txt"), PathState::Excluded);
  // The root is not excluded itself and so shows the waiting upload below it.
  EXPECT_EQ(t.state(""), PathState::Waiting);

  Signals failing;
  failing.errors = {"ex/up.txt"};
  // The error outranks the waiting upload on the same path and is severe enough to show on the
  // excluded folder.
  PathStates u = d.build({queued(Op::Upload{up, std::nullopt}, 5000)}, failing);
  EXPECT_EQ(u.state("ex/up.txt"), PathState::Error);
  EXPECT_EQ(u.state("ex"), PathState::Error);
}

TEST(PathStates, ExcludedRootIsTheNearestCoveringFolder) {
  Drive d;
  d.exclude("docs");
  d.exclude("docs/sub");
  // Shares its first letters with "docs" but must not count as being inside it.
  d.folder("docs2");
  NodeId gone;
  d.pins[gone] = Pin{gone, PinKind::Excluded, 0, 0};  // no local path: dropped
  PathStates t = d.build({});
  EXPECT_EQ(t.excluded(), (std::set<std::string>{"docs", "docs/sub"}));
  // The ancestors are tried as "docs/sub/x", then "docs/sub", so the inner folder is found before
  // "docs".
  EXPECT_EQ(t.excluded_root("docs/sub/x/y"), "docs/sub");
  EXPECT_EQ(t.excluded_root("docs/x"), "docs");
  EXPECT_EQ(t.excluded_root("docs"), "docs");
  EXPECT_EQ(t.excluded_root("docs2"), std::nullopt);
  EXPECT_EQ(t.excluded_root(""), std::nullopt);

  Drive whole;
  whole.add("a/b");
  whole.exclude("");
  PathStates w = whole.build({});
  // The result is an empty string, not none: the root is the covering folder.
  EXPECT_EQ(w.excluded_root("a/b"), "");
  EXPECT_EQ(w.state("a/b"), PathState::Excluded);
  EXPECT_EQ(w.state(""), PathState::Excluded);
}

TEST(PathStates, ConflictsAndErrorsFromTheSignals) {
  Drive d;
  NodeId x = d.add("x.txt");
  d.add("y.txt");
  Signals s;
  // The root resolves to the empty path and the new id to no path at all, so only "x.txt" gets a
  // conflict.
  s.conflicts = {x, d.root, NodeId()};  // the root and unknown nodes give nothing
  s.errors = {"y.txt", "gone.txt"};
  PathStates t = d.build({}, s);
  EXPECT_EQ(t.state("x.txt"), PathState::Conflict);
  EXPECT_EQ(t.own().count(""), 0u);
  EXPECT_EQ(t.state("y.txt"), PathState::Error);
  EXPECT_EQ(t.state("gone.txt"), PathState::Error) << "an own state makes a path known";
  EXPECT_EQ(t.state(""), PathState::Error);
  // The three are "x.txt", "y.txt" and "gone.txt"; the root's error comes from its counters alone.
  EXPECT_EQ(t.own().size(), 3u);
}

TEST(PathStates, OperationPathsFromTheLocalTreeThePlannedPlaceOrTheSyncedTree) {
  Drive d;
  NodeId docs = d.folder("docs");
  // A remote item to be created on disk: not in the local tree yet.
  NodeState incoming{NodeId(), docs, "new.txt", NodeKind::File, {}, {}, 3};
  // An item deleted on disk whose removal goes up: only the synced tree has it.
  NodeState deleted{NodeId(), docs, "old.txt", NodeKind::File, {}, {}, 2};
  // The folder must be in the synced tree as well, because the deleted item's path is put together
  // from its parents there.
  d.synced[docs] = d.local.at(docs);
  d.synced[deleted.id] = deleted;
  // Its parent id belongs to no node, so no path can be formed.
  NodeState nowhere{NodeId(), NodeId(), "lost", NodeKind::File, {}, {}, 1};

  overlay::ViewRef v = d.view();
  EXPECT_EQ(overlay::op_path(v, Op::CreateLocal{incoming}), "docs/new.txt");
  EXPECT_EQ(overlay::op_path(v, Op::DeleteRemote{deleted.id, 2}), "docs/old.txt");
  EXPECT_EQ(overlay::op_path(v, Op::MoveLocal{docs, d.root, "docs"}), "docs");
  EXPECT_EQ(overlay::op_path(v, Op::CreateLocal{nowhere}), std::nullopt);

  PathStates t = d.build({queued(Op::CreateLocal{incoming}), queued(Op::DeleteRemote{deleted.id, 2}, 9000),
                          queued(Op::CreateLocal{nowhere})});
  EXPECT_EQ(t.state("docs/new.txt"), PathState::Syncing);
  EXPECT_EQ(t.state("docs/old.txt"), PathState::Waiting);
  // The operation without a path adds nothing, which leaves the new file and the deleted one.
  EXPECT_EQ(t.own().size(), 2u);
}

TEST(PathStates, SetOwnKeepsTheCountersExact) {
  PathStates t;
  t.set_own("a/b/c", std::nullopt);  // nothing to clear
  EXPECT_TRUE(t.own().empty());
  EXPECT_TRUE(t.counts().empty());

  t.set_own("a/b/c", PathState::Error);
  // The repeat must leave the counters at one.
  t.set_own("a/b/c", PathState::Error);
  t.set_own("a/d", PathState::Waiting);
  // The slots run from Syncing to Error, so the ones stand for the Waiting on "a/d" and the Error
  // on "a/b/c".
  EXPECT_EQ(t.counts().at("").counts, (std::array<std::uint32_t, 5>{0, 1, 0, 0, 1}));
  EXPECT_EQ(t.counts().at("a").counts, (std::array<std::uint32_t, 5>{0, 1, 0, 0, 1}));
  // "a/d" lies outside "a/b", so only the error is counted here.
  EXPECT_EQ(t.counts().at("a/b").counts, (std::array<std::uint32_t, 5>{0, 0, 0, 0, 1}));

  t.set_own("a/b/c", PathState::Synced);  // synced is not counted
  EXPECT_EQ(t.counts().count("a/b"), 0u) << "an all-zero entry is removed";
  EXPECT_EQ(t.state("a/b/c"), PathState::Synced);
  t.set_own("a/d", std::nullopt);
  // "a/b/c" still has an own state, but Synced is not counted, so no entry is left.
  EXPECT_TRUE(t.counts().empty());
}

TEST(PathStates, SettleReturnsTheAffectedPathsWhoseBadgeChanged) {
  Drive d;
  d.add("docs/notes/plan");
  d.add("docs/other");
  PathStates t = d.build({});
  EXPECT_EQ(t.settle("docs/notes/plan", PathState::Error, {}),
            (std::vector<std::string>{"", "docs", "docs/notes", "docs/notes/plan"}));
  // Settling to the same state changes no badge, so nothing is returned.
  EXPECT_EQ(t.settle("docs/notes/plan", PathState::Error, {}), std::vector<std::string>{});

  // A finished conflict copy: the old entry goes, the copy comes in.
  std::vector<std::string> removed = {"docs/notes/plan"};
  // The id before the last field fills conflict_of, which makes settle give this entry the
  // Conflict state.
  std::vector<IndexEntry> put = {IndexEntry{"docs/plan (conflict)", NodeId(), NodeKind::File, 0, 0, {}, {}, NodeId(), "edit"}};
  auto changed = t.settle("docs/other", std::nullopt, IndexDelta{put, removed});
  // The root and "docs" go from Error to Conflict, "docs/notes" from Error to Synced, the old file
  // from Error to none and the copy from none to Conflict. "docs/other" was and stays Synced, so
  // it is missing although it was the settled path.
  EXPECT_EQ(changed,
            (std::vector<std::string>{"", "docs", "docs/notes", "docs/notes/plan", "docs/plan (conflict)"}));
  EXPECT_EQ(t.state("docs/notes/plan"), std::nullopt);
  EXPECT_EQ(t.state("docs/plan (conflict)"), PathState::Conflict);
  EXPECT_EQ(t.state("docs"), PathState::Conflict);
  EXPECT_EQ(t.state(""), PathState::Conflict);
  EXPECT_EQ(t.state("docs/other"), PathState::Synced);
  EXPECT_EQ(t.ids().count("docs/plan (conflict)"), 1u);
}

TEST(PathStates, ChangedListsOnlyDifferingBadges) {
  Drive d;
  d.add("a/x");
  d.add("a/y");
  PathStates before = d.build({});
  EXPECT_EQ(PathStates::changed(before, before), std::vector<std::string>{});

  Signals s;
  s.errors = {"a/x"};
  d.add("b");
  PathStates after = d.build({}, s);
  // "a/x" brings in its ancestors, while "b" is listed only for being new to the index.
  EXPECT_EQ(PathStates::changed(before, after), (std::vector<std::string>{"", "a", "a/x", "b"}));
  // In the other direction "b" merely disappears, and such a path is not reported.
  EXPECT_EQ(PathStates::changed(after, before), (std::vector<std::string>{"", "a", "a/x"}));

  d.exclude("a");
  // The newly excluded folder rules out a list of paths, so the caller gets none.
  EXPECT_EQ(PathStates::changed(after, d.build({}, s)), std::nullopt);
}

TEST(OverlayPaths, AncestorsNearestFirstEndingWithTheRoot) {
  EXPECT_EQ(overlay::ancestors("docs/notes/plan"), (std::vector<std::string>{"docs/notes", "docs", ""}));
  EXPECT_EQ(overlay::ancestors("docs"), std::vector<std::string>{""});
  // The root has nothing above it, which ends every walk upwards.
  EXPECT_TRUE(overlay::ancestors("").empty());
}

TEST(OverlayPaths, RelativeComparesWholeComponents) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> expected;
  };
  // Trailing slashes and "." components make no difference, while ".." is resolved and leads out
  // of the root. A name with the byte FF, which cannot occur in UTF-8, and a path that does not
  // start at the file system root both give none.
  const Case cases[] = {
      {"/home/u/Work", "/home/u/Work", ""},
      {"/home/u/Work", "/home/u/Work/a/b.txt", "a/b.txt"},
      {"/home/u/Work/", "/home/u/Work/a/", "a"},
      {"/home/u/Work", "/home/u/Work/./a", "a"},
      {"/home/u/Work", "/home/u/Workshop/a", std::nullopt},
      {"/home/u/Work", "/home/u", std::nullopt},
      {"/home/u/Work", "/home/u/Work/../Other", std::nullopt},
      {"/home/u/Work", "/home/u/Work/bad\xFFname", std::nullopt},
      {"/home/u/Work", "home/u/Work/a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay::relative(c.root, c.path), c.expected) << c.root << " " << c.path;
  EXPECT_EQ(overlay::absolute("/home/u/Work", "a/b.txt"), std::filesystem::path("/home/u/Work/a/b.txt"));
  // An empty relative path gives the root itself, without a trailing slash.
  EXPECT_EQ(overlay::absolute("/home/u/Work", ""), std::filesystem::path("/home/u/Work"));
}

TEST(OverlayPaths, PathInGivesUpOnBrokenOrLoopingChains) {
  Drive d;
  NodeId file = d.add("a/b/c.txt");
  EXPECT_EQ(View::path_in(d.root, d.local, file), "a/b/c.txt");
  EXPECT_EQ(View::path_in(d.root, d.local, d.root), "");
  EXPECT_EQ(View::path_in(d.root, d.local, NodeId()), std::nullopt);

  NodeId a = d.by_path.at("a"), b = d.by_path.at("a/b");
  d.local[a].parent_id = b;  // a loop: a -> b -> a
  // The climb has to stop by itself here, as following the parents would never reach the root.
  EXPECT_EQ(View::path_in(d.root, d.local, file), std::nullopt);
  d.local[a].parent_id = NodeId();  // a missing ancestor
  EXPECT_EQ(View::path_in(d.root, d.local, file), std::nullopt);
  // A direct child of the root needs no climb, so the broken chain elsewhere does not matter.
  EXPECT_EQ(View::child_path_in(d.root, d.local, d.root, "n"), "n");
  EXPECT_EQ(View::child_path_in(d.root, d.local, std::nullopt, "n"), std::nullopt);
}

}  // namespace
}  // namespace drive
