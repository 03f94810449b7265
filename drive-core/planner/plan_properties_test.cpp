// Properties of plan_tree over random drives from a fixed list of seeds,
// malformed ones included: loops, missing parents, nodes without parent, a
// chain deeper than any walk goes, names the disk cannot hold.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "drive/planner/drive_plan.h"
#include "drive/core/item_name.h"
#include "drive/planner/names.h"
#include "drive/planner/selection.h"
#include "drive/planner/tree_facts.h"
#include "drive/selective/mirror_selection.h"
#include "plan_fixture.h"

namespace drive::planner {
namespace {

using namespace drive::testing;

// Each test runs the whole list and prints the seed on failure. A seed gives the same drive only
// with the same compiler and standard library, since the draws depend on uniform_int_distribution
// and on the order in which call arguments are evaluated.
constexpr std::uint32_t kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597};

struct Drive {
  NodeMap remote, local, synced;
};

// Draws everything from one engine, so a draw added or removed shifts all that follow, including
// the selections that tests draw after make().
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  Drive make() {
    const std::uint32_t count = pick(20, 80);
    NodeMap base;
    for (std::uint32_t n = 1; n <= count; ++n) base.insert_or_assign(nid(n), node(n, count));
    if (chance(30)) deep_chain(base, count + 100);
    Drive d;
    // Both sides are changed independently from one synced base, so a node can be renamed on disk
    // and deleted on the service.
    d.synced = base;
    d.remote = mutate(base, count, true);
    d.local = mutate(base, count, false);
    // The root's own record may be on both sides, on one or on neither; check_shape expects no op
    // for it in any case.
    if (chance(50)) d.remote.insert_or_assign(kRoot, folder(0, std::nullopt, "root"));
    if (chance(50)) d.local.insert_or_assign(kRoot, with_version(folder(0, std::nullopt, "root"), 9));
    return d;
  }

  std::set<NodeId> some_folders(const NodeMap& tree) {
    std::set<NodeId> out;
    for (const auto& [id, n] : tree) {
      if (n.is_folder() && chance(20)) out.insert(id);
    }
    return out;
  }

  std::vector<NodeId> some_ids(const NodeMap& tree) {
    std::vector<NodeId> out;
    for (const auto& entry : tree) {
      if (chance(10)) out.push_back(entry.first);
    }
    return out;
  }

 private:
  std::uint32_t pick(std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_); }
  // pick() includes both ends, so chance(30) is true for 0 to 29, which is 30 of 100 values.
  bool chance(std::uint32_t percent) { return pick(0, 99) < percent; }

  // The roll gives 35% the root, 2% no parent, 2% count + 500, 1% the node itself and 60% an id
  // from 1 to count, which may be a file or lie below this node.
  std::optional<std::uint32_t> parent(std::uint32_t self, std::uint32_t count) {
    const auto roll = pick(0, 99);
    if (roll < 35) return 0;
    if (roll < 37) return std::nullopt;
    if (roll < 39) return count + 500;  // missing
    if (roll < 40) return self;         // loop onto itself
    return pick(1, count);              // may form longer loops
  }

  std::string name(bool remote) {
    // Ten names for up to 80 nodes make clashes likely. The Greek pair needs more than simple
    // lowercasing: capital sigma lowers to σ, while the second word ends in final ς.
    static const char* const kNames[] = {"a.txt", "A.TXT", "b.txt", "docs", "Docs", "report.pdf", "ΟΔΟΣ", "οδος", ".hidden", "x"};
    static const std::string kBad[] = {"", ".", "..", "a/b", "a\\b", std::string(256, 'n')};
    // Only the remote side draws from kBad. The bounds 5 and 9 are the last indexes of the two
    // arrays and must follow their sizes.
    if (remote && chance(5)) return kBad[pick(0, 5)];
    return kNames[pick(0, 9)];
  }

  NodeState node(std::uint32_t n, std::uint32_t count) {
    NodeState s = chance(35) ? folder(n, parent(n, count), name(false))
                             : file(n, parent(n, count), name(false), std::to_string(pick(0, 3)));
    s.version = pick(1, 3);
    return s;
  }

  void deep_chain(NodeMap& tree, std::uint32_t first) {
    // Ids ascend with depth in half the seeds and descend in the others, so
    // that walks meet the limit from both directions.
    const bool down = chance(50);
    const std::uint32_t length = 4200;
    for (std::uint32_t i = 0; i < length; ++i) {
      // With first at 130, the ascending chain hangs 131 below 130, while the descending one puts
      // 4329 below the root and 4328 below that.
      const std::uint32_t id = first + (down ? length - 1 - i : i);
      const std::optional<std::uint32_t> above =
          i == 0 ? std::optional<std::uint32_t>(0) : first + (down ? length - i : i - 1);
      tree.insert_or_assign(nid(id), folder(id, above, "deep"));
    }
  }

  NodeMap mutate(const NodeMap& base, std::uint32_t count, bool remote) {
    NodeMap out;
    for (const auto& [id, n] : base) {
      // Of 100 rolls, 8 delete, 8 rename, 6 move, 10 redraw a file's content and 4 raise the
      // version; a folder that rolls 22 to 31 falls through to the version step. Deleting a folder
      // takes no children along, so they may be left with a missing parent.
      const auto roll = pick(0, 99);
      if (roll < 8) continue;  // deleted
      NodeState s = n;
      if (roll < 16) s.name = name(remote);
      else if (roll < 22) s.parent_id = id_of(parent(static_cast<std::uint32_t>(id.bytes()[15]), count));
      else if (roll < 32 && s.is_file()) s.content_hash = ContentHash::of(std::to_string(pick(0, 3)));
      else if (roll < 36) s.version += 1;
      out.insert_or_assign(id, s);
    }
    const std::uint32_t extra = pick(0, 10);
    for (std::uint32_t i = 0; i < extra; ++i) {
      // The base ends at 80 + 100 + 4199 = 4379 at most, so new ids meet neither an existing node
      // nor the other side's new ones.
      const std::uint32_t n = (remote ? 10000 : 20000) + i;
      NodeState s = node(n, count);
      if (remote) s.name = name(true);
      out.insert_or_assign(s.id, s);
    }
    return out;
  }

  static std::optional<NodeId> id_of(std::optional<std::uint32_t> n) {
    if (!n) return std::nullopt;
    return nid(*n);
  }

  std::mt19937 rng_;
};

// Kinds not listed here pass, so a new kind of op that carries a name needs its own line.
bool names_valid(const Op& op) {
  if (const auto* o = op.get_if<Op::CreateLocal>()) return valid_name(o->node.name);
  if (const auto* o = op.get_if<Op::CreateRemote>()) return valid_name(o->node.name);
  if (const auto* o = op.get_if<Op::RestoreRemote>()) return valid_name(o->node.name);
  if (const auto* o = op.get_if<Op::MoveLocal>()) return valid_name(o->name);
  if (const auto* o = op.get_if<Op::MoveRemote>()) return valid_name(o->name);
  if (const auto* o = op.get_if<Op::ConflictCopy>()) return valid_name(o->conflict_name);
  if (const auto* o = op.get_if<Op::ConflictRename>()) return valid_name(o->name);
  return true;
}

// Ids must not fall, so the ops of one node are adjacent and a look two places back finds a third.
// Ids 4, 7, 7 pass if the two kinds for 7 differ; 4, 7, 7, 7 fail.
void check_shape(const std::vector<Op>& ops, std::uint32_t seed) {
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const NodeId id = ops[i].node_id();
    EXPECT_NE(id, kRoot) << "seed " << seed << ": " << ops[i];
    EXPECT_TRUE(names_valid(ops[i])) << "seed " << seed << ": " << ops[i];
    if (i == 0) continue;
    const NodeId prev = ops[i - 1].node_id();
    EXPECT_LE(prev, id) << "seed " << seed << ": out of order at " << ops[i];
    if (prev == id) {
      EXPECT_NE(ops[i - 1].kind(), ops[i].kind()) << "seed " << seed << ": " << ops[i];
      EXPECT_FALSE(i >= 2 && ops[i - 2].node_id() == id) << "seed " << seed << ": three ops for " << id;
    }
  }
}

TEST(PlanProperties, DeterministicOrderedAtMostTwoPerNodeValidNames) {
  for (const auto seed : kSeeds) {
    Generator gen(seed);
    const Drive d = gen.make();
    const auto ops = plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, nullptr, false);
    // The copy holds its records at other addresses, so a plan that depended on pointer order
    // could differ.
    const Drive copy = d;
    EXPECT_EQ(plan_tree(kCtx, copy.remote, copy.local, copy.synced, kRoot, nullptr, false), ops) << "seed " << seed;
    check_shape(ops, seed);

    const auto streaming = selection(kRoot, d.remote, d.local, gen.some_ids(d.remote), gen.some_ids(d.remote));
    const auto streamed = plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, &streaming, false);
    EXPECT_EQ(plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, &streaming, false), streamed) << "seed " << seed;
    check_shape(streamed, seed);
  }
}

TEST(PlanProperties, NothingComesToDiskOutsideAMirrorSelection) {
  for (const auto seed : kSeeds) {
    Generator gen(seed);
    const Drive d = gen.make();
    const auto roots = gen.some_folders(d.remote);
    const auto sel = selective::mirror_selection(kRoot, d.remote, d.local, d.synced, roots);
    const auto ops = plan_tree(kCtx, d.remote, d.local, d.synced, kRoot, &sel, true);
    check_shape(ops, seed);
    for (const auto& op : ops) {
      // Only these two kinds are held to the selection; other ops may name items outside it.
      if (op.is<Op::CreateLocal>() || op.is<Op::Download>()) {
        EXPECT_TRUE(sel.contains(op.node_id())) << "seed " << seed << ": " << op;
      }
    }
  }
}

TEST(PlanProperties, ConvergedDrivesNeedNothing) {
  for (const auto seed : kSeeds) {
    Generator gen(seed);
    const Drive d = gen.make();
    // What the service holds reachably, on all three sides alike.
    NodeMap same;
    for (const auto& [id, n] : visible(kRoot, d.remote)) same.insert_or_assign(id, *n);
    EXPECT_TRUE(plan_tree(kCtx, same, same, same, kRoot, nullptr, false).empty()) << "seed " << seed;
    // Kept offline exactly as selected: nothing to fetch or evict either.
    const auto sel = selection(kRoot, same, {}, gen.some_ids(same), {});
    // Disk and synced hold just the selected items. The rest is on the service without a synced
    // record, and must be neither fetched nor taken for a deletion on disk.
    NodeMap on_disk;
    for (const auto& [id, n] : same) {
      if (sel.contains(id)) on_disk.insert_or_assign(id, n);
    }
    EXPECT_TRUE(plan_tree(kCtx, same, on_disk, on_disk, kRoot, &sel, false).empty()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace drive::planner
