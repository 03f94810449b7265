// plan_tree on synthetic drives of 10,000 and 100,000 nodes, with 1% of the
// nodes changed and with every node changed: wall time (best of several runs)
// and the peak of heap bytes held during one call, then the growth from the
// small drive to the large one (target: at most 12x for a 10x larger drive).
// The replaced global operator new counts bytes; g++ cannot tell that the
// matching delete below frees them with free().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "drive/planner/drive_plan.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
  if (p == nullptr) return;
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using drive::NodeId;
using drive::NodeMap;
using drive::NodeState;

NodeId id_of(std::uint32_t n) {
  drive::Uuid bytes{};
  bytes[0] = 0x20;
  bytes[12] = static_cast<std::uint8_t>(n >> 24);
  bytes[13] = static_cast<std::uint8_t>(n >> 16);
  bytes[14] = static_cast<std::uint8_t>(n >> 8);
  bytes[15] = static_cast<std::uint8_t>(n);
  return NodeId::from_bytes(bytes);
}

// A drive of `count` nodes: folders of 10 children each, every fifth node a
// folder, names like "File 123.txt".
NodeMap make_drive(std::uint32_t count) {
  NodeMap tree;
  std::vector<std::uint32_t> folders{0};
  for (std::uint32_t n = 1; n <= count; ++n) {
    NodeState s;
    s.id = id_of(n);
    s.parent_id = id_of(folders[(n - 1) / 10 % folders.size()]);
    s.version = 1;
    if (n % 5 == 0) {
      s.kind = drive::NodeKind::Folder;
      s.name = "Folder " + std::to_string(n);
      folders.push_back(n);
    } else {
      s.kind = drive::NodeKind::File;
      s.name = "File " + std::to_string(n) + ".txt";
      s.content_hash = drive::ContentHash::of(std::to_string(n));
    }
    tree.emplace(s.id, std::move(s));
  }
  return tree;
}

struct Sides {
  NodeMap remote, local, synced;
};

// Changes every `step`-th node, cycling through local edits, remote edits,
// renames on either side, deletions on either side and new items.
Sides make_case(std::uint32_t count, std::uint32_t step) {
  Sides s;
  s.synced = make_drive(count);
  s.remote = s.synced;
  s.local = s.synced;
  std::uint32_t k = 0;
  for (std::uint32_t n = 1; n <= count; n += step, ++k) {
    const NodeId id = id_of(n);
    NodeState& r = s.remote[id];
    NodeState& l = s.local[id];
    switch (k % 7) {
      case 0: if (l.is_file()) l.content_hash = drive::ContentHash::of("local " + std::to_string(n)); else l.name += " L"; break;
      case 1: if (r.is_file()) r.content_hash = drive::ContentHash::of("remote " + std::to_string(n)); r.version = 2; break;
      case 2: l.name = "Renamed " + l.name; break;
      case 3: r.name = "Moved " + r.name; r.version = 2; break;
      case 4: if (l.is_file()) s.local.erase(id); else l.name += " x"; break;
      case 5: if (r.is_file()) s.remote.erase(id); else r.name += " y"; break;
      default: {
        NodeState extra = l;
        extra.id = id_of(count + n);
        extra.name = "New " + std::to_string(n) + ".txt";
        extra.kind = drive::NodeKind::File;
        extra.content_hash = drive::ContentHash::of("new");
        s.local.emplace(extra.id, extra);
        break;
      }
    }
  }
  return s;
}

struct Figure {
  double ms;
  std::size_t peak_bytes;
  std::size_t ops;
};

// Best of `runs`: the machine may be shared, and the least disturbed run is
// the one that shows the code.
Figure measure(const Sides& s, int runs) {
  const drive::planner::PlanContext ctx{"Bench", "2026-03-05"};
  const NodeId root = id_of(0);
  Figure best{1e18, 0, 0};
  for (int run = 0; run < runs; ++run) {
    const std::size_t base = g_live.load();
    g_peak.store(base);
    const auto start = std::chrono::steady_clock::now();
    auto ops = drive::planner::plan_tree(ctx, s.remote, s.local, s.synced, root, nullptr, false);
    const auto end = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    best.ms = std::min(best.ms, ms);
    best.peak_bytes = std::max(best.peak_bytes, g_peak.load() - base);
    best.ops = ops.size();
  }
  return best;
}

}  // namespace

int main() {
  struct Case { const char* name; std::uint32_t step; };
  const Case cases[] = {{"1% changed", 100}, {"all changed", 1}};
  std::printf("%-12s %8s %9s %10s %12s\n", "case", "nodes", "ops", "time ms", "peak MiB");
  bool within = true;
  for (const auto& c : cases) {
    Figure small{}, large{};
    for (std::uint32_t count : {10000u, 100000u}) {
      const Sides sides = make_case(count, c.step);
      const Figure f = measure(sides, count == 10000u ? 15 : 5);
      std::printf("%-12s %8u %9zu %10.2f %12.2f\n", c.name, count, f.ops, f.ms, static_cast<double>(f.peak_bytes) / (1024.0 * 1024.0));
      (count == 10000u ? small : large) = f;
    }
    const double time_growth = large.ms / small.ms;
    const double mem_growth = static_cast<double>(large.peak_bytes) / static_cast<double>(small.peak_bytes);
    std::printf("%-12s growth 10k->100k: time %.1fx, memory %.1fx (target <= 12x)\n", c.name, time_growth, mem_growth);
    within = within && time_growth <= 12.0 && mem_growth <= 12.0;
  }
  std::printf("%s\n", within ? "within target" : "ABOVE TARGET");
  return 0;
}
