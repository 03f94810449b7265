// State store timings on a temp file: commit of write sets of 1, 100
// and 10,000 node rows (median and p99), snapshot(full) of drives with
// 10,000 and 100,000 nodes per tree with the growth factor between them,
// and one reconcile-sized queue step (enqueue + claim of 10,000 operations,
// then the same plan again, which must change nothing).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "drive/store/store.h"
#include "drive/testing/temp_dir.h"

namespace {

using namespace drive;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of this thread in ms: steadier than wall time on a shared machine.
double cpu_ms() {
  // Whole seconds and the nanosecond remainder are joined into one value: 2 s and 500,000,000 ns
  // give 2500 ms. Only differences between two readings taken on the same thread mean anything.
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Writes n big-endian into the last four bytes, so ids sort in the order of n: 10,000 (0x2710)
// ends in 00 00 27 10. The bytes at 6 and 8 carry the UUID version (7) and variant bits.
NodeId id_of(std::uint32_t n) {
  Uuid b{};
  b[0] = 0x42;
  b[6] = 0x70;
  b[8] = 0x80;
  b[12] = static_cast<std::uint8_t>(n >> 24);
  b[13] = static_cast<std::uint8_t>(n >> 16);
  b[14] = static_cast<std::uint8_t>(n >> 8);
  b[15] = static_cast<std::uint8_t>(n);
  return NodeId::from_bytes(b);
}

// Builds a tree with a fan-out of 16: node 0 has no parent, nodes 1 to 15 hang under 0, node 35
// under 2. A parent's number is below its child's, so filling in ascending order writes parents
// first. The offset of 5,000,000 keeps revision ids apart from the node ids used here.
NodeState node(std::uint32_t n, std::int64_t version) {
  return NodeState{id_of(n),
                   n == 0 ? std::nullopt : std::optional<NodeId>(id_of(n / 16)),
                   "item-" + std::to_string(n) + ".txt",
                   NodeKind::File,
                   ContentHash::of(std::to_string(n)),
                   id_of(n + 5'000'000).as<RevisionId>(),
                   version};
}

StoreIdentity ident() {
  return StoreIdentity{"https://api.bench.test", AccountId::from_bytes(id_of(1).bytes()),
                       NamespaceId::from_bytes(id_of(2).bytes())};
}

struct Percentiles {
  double median;
  double p99;
};

// Takes the samples by value because it sorts them, and needs at least one. The index is q times
// the size, rounded down and capped at the last: 200 samples give v[100] and v[198], 5 samples
// give v[2] as the median.
Percentiles percentiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  return {at(0.5), at(0.99)};
}

// Prints a failure and returns false for it, so callers can report an error and leave with a
// single return statement.
bool check(const Status& s, const char* what) {
  if (!s) std::fprintf(stderr, "%s: %s\n", what, s.error().to_string().c_str());
  return s.ok();
}

bool bench_commit(Store& store) {
  std::printf("%-34s %10s %10s %14s\n", "commit (node rows)", "median ms", "p99 ms", "per row us");
  std::int64_t version = 1;
  for (std::uint32_t rows : {1u, 100u, 10'000u}) {
    // With 30 runs the p99 index is 29, so that column shows the slowest commit of the largest
    // set.
    const int runs = rows == 10'000 ? 30 : 200;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      // Each commit needs the current generation, since a set built on an older snapshot is
      // refused. The reload stays outside the timed part.
      auto snap = store.snapshot(false);
      if (!snap) return check(snap.take_error(), "load");
      WriteSet set{{}, snap->generation};
      set.writes.reserve(rows);
      // Gives the rows of this run a version no earlier run has written, so the upserts carry
      // changed data.
      ++version;
      for (std::uint32_t n = 0; n < rows; ++n)
        set.writes.emplace_back(Write::UpsertNode{node(n, version), Tree::Remote});
      // The clock starts once the set is built; hashing and string building in node() are not
      // measured.
      auto t0 = Clock::now();
      if (!check(store.commit(std::move(set)), "commit")) return false;
      times.push_back(ms_since(t0));
    }
    Percentiles p = percentiles(times);
    // Milliseconds times 1000 over rows: a 5 ms median for 10,000 rows prints 0.50 us per row.
    std::printf("  %-32u %10.3f %10.3f %14.2f\n", rows, p.median, p.p99, p.median * 1000.0 / rows);
  }
  return true;
}

// Median of five full loads of a store whose three trees hold `count` nodes
// each; `cpu` is the median thread CPU time.
bool bench_load(const testing::TempDir& dir, std::uint32_t count, double& cpu) {
  auto path = dir / ("load-" + std::to_string(count) + ".sqlite");
  auto opened = Store::open(path, ident());
  if (!opened) return check(opened.take_error(), "open");
  Store store = std::move(opened).value();
  // No snapshot is read first: the set names generation 0, which relies on the file being new for
  // each count.
  WriteSet set{{}, 0};
  set.writes.reserve(std::size_t{count} * 3);
  for (Tree t : kTrees)
    for (std::uint32_t n = 0; n < count; ++n) set.writes.emplace_back(Write::UpsertNode{node(n, 1), t});
  if (!check(store.commit(std::move(set)), "fill")) return false;
  std::vector<double> wall, cpu_times;
  // The CPU reading is nested inside the wall reading, and the result is checked only after both
  // clocks are read.
  for (int r = 0; r < 5; ++r) {
    auto t0 = Clock::now();
    double c0 = cpu_ms();
    auto snap = store.snapshot(true);
    cpu_times.push_back(cpu_ms() - c0);
    wall.push_back(ms_since(t0));
    if (!snap) return check(snap.take_error(), "load");
  }
  cpu = percentiles(cpu_times).median;
  // The divisor covers all three trees: 60 ms of CPU at 10,000 nodes per tree is 60,000 us over
  // 30,000 nodes, or 2.00 us each.
  std::printf("  %-32u %10.1f %10.1f %14.2f\n", count, percentiles(wall).median, cpu, cpu * 1000.0 / (3.0 * count));
  return true;
}

bool bench_queue(Store& store) {
  constexpr std::uint32_t kOps = 10'000;
  std::vector<Op> plan;
  plan.reserve(kOps);
  for (std::uint32_t n = 0; n < kOps; ++n) plan.emplace_back(Op::Upload{node(n, 1), std::nullopt});
  // Built before the clock starts, and used unchanged for both rounds so that the second sees the
  // same plan.
  std::set<std::string> keys;
  for (const Op& op : plan) keys.insert(op.dedupe_key());

  auto snap = store.snapshot(false);
  if (!snap) return check(snap.take_error(), "load");
  Staged staged(std::move(snap).value());
  auto t0 = Clock::now();
  // The times passed in are plain increasing numbers: enqueue at 1, claim at 2, enqueue again at
  // 3. The claim limit equals the plan size, so it does not cut the batch short.
  for (const Op& op : plan) staged.enqueue(op, 1);
  staged.retain_pending(keys);
  double enqueue_ms = ms_since(t0);
  t0 = Clock::now();
  auto claimed = staged.claim_due(2, kOps);
  double claim_ms = ms_since(t0);
  t0 = Clock::now();
  if (!check(store.commit(std::move(staged).into_writes()), "commit")) return false;
  double commit_ms = ms_since(t0);

  // The same plan again on the reloaded queue: a lookup per operation, no writes.
  t0 = Clock::now();
  auto again = store.snapshot(false);
  if (!again) return check(again.take_error(), "load");
  double reload_ms = ms_since(t0);
  Staged second(std::move(again).value());
  t0 = Clock::now();
  for (const Op& op : plan) second.enqueue(op, 3);
  second.retain_pending(keys);
  double replan_ms = ms_since(t0);

  std::printf("%-34s %10s\n", "queue of 10,000 operations", "ms");
  std::printf("  %-32s %10.1f\n", "enqueue + retain (new)", enqueue_ms);
  std::printf("  %-32s %10.1f   (%zu claimed)\n", "claim_due", claim_ms, claimed.size());
  std::printf("  %-32s %10.1f\n", "commit of 20,000 writes", commit_ms);
  std::printf("  %-32s %10.1f\n", "snapshot(false)", reload_ms);
  std::printf("  %-32s %10.1f   (%zu writes, expected 0)\n", "enqueue + retain (same plan)", replan_ms,
              second.writes().size());
  return true;
}

}  // namespace

int main() {
  // Declared before the stores so that it is destroyed after them, once their connections are
  // gone.
  testing::TempDir dir;
  auto opened = Store::open(dir / "commit.sqlite", ident());
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().to_string().c_str());
    return 1;
  }
  Store store = std::move(opened).value();
  if (!bench_commit(store)) return 1;

  std::printf("%-34s %10s %10s %14s\n", "snapshot(full), nodes per tree", "wall ms", "cpu ms", "cpu us/node");
  double small = 0, large = 0;
  if (!bench_load(dir, 10'000, small) || !bench_load(dir, 100'000, large)) return 1;
  // Ten times the nodes would cost 10x if loading were linear; 20 ms against 220 ms prints 11.0x.
  // The target is only printed and does not affect the exit code.
  std::printf("  %-32s %10.1fx   (target <= 12x)\n", "growth 10k -> 100k (cpu)", large / small);

  // A separate file keeps the rows left by the commit timings out of the queue figures.
  auto queue_store = Store::open(dir / "queue.sqlite", ident());
  if (!queue_store) return 1;
  if (!bench_queue(*queue_store)) return 1;
  return 0;
}
