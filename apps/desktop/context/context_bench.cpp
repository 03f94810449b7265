// Asset serving, beside its baseline in the same run:
//   decompress every entry through `serve` against Debian's `brotli -d` on
//     the same streams, as processor time (ours on this thread, the tool's
//     from its rusage, one run per stream, less its start-up measured on an
//     empty stream), so a busy machine moves both alike. Target: at most
//     1.2 times the tool.
//   a lookup of every key allocates nothing (counted). Target: 0.
// Two tables: the embedded page, and two large script-like files made of
// the engine's own sources packed the same way (so the figures mean
// something while the embedded page is a small fixture and the tool's
// start-up would drown small streams).
// The replaced global operator new counts calls; g++ cannot tell that the
// matching delete below frees them with free().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "desktop/context/policy.h"
#include "desktop/context/serve.h"
#include "desktop/testing/scratch.h"
#include "embedded_assets.h"
#include "pack.h"

extern char** environ;

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace drive::context;
constexpr int kRounds = 9;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double thread_cpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }

// Runs argv with its output thrown away; the processor time it took.
double cpu_of_run(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool measure(const char* name, const AssetTable& table) {
  const std::string policy = policy_text({"https://api.example", "https://blocks.example", "https://office.example"});
  std::uint64_t plain = 0, stored = 0;
  for (const AssetEntry& e : table.entries) stored += e.stored;

  std::vector<double> ours;
  for (int r = 0; r < kRounds; ++r) {
    std::uint64_t bytes = 0;
    const double start = thread_cpu();
    for (const AssetEntry& e : table.entries) {
      const Served s = serve(table, policy, "ulo-app://localhost", e.key);
      if (s.status != 200) std::abort();
      bytes += s.body.size();
    }
    ours.push_back(thread_cpu() - start);
    plain = bytes;
  }

  // The tool takes one stream a run: each entry's median run, less the
  // median run over an empty stream (the tool's own start-up), summed.
  drive::desktop::testing::ScratchDir dir;
  const auto empty = dir / "empty.br";
  std::ofstream(empty, std::ios::binary).write("\x3f", 1);  // the empty brotli stream
  std::vector<double> start_up;
  for (int r = 0; r < 3 * kRounds; ++r) start_up.push_back(cpu_of_run({"brotli", "-d", "-c", empty.string()}));
  const double start_cost = median(start_up);
  double baseline = 0, with_start = 0;
  std::size_t i = 0;
  for (const AssetEntry& e : table.entries) {
    const auto file = dir / ("e" + std::to_string(i++) + ".br");
    const auto bytes = table.stored(e);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) runs.push_back(cpu_of_run({"brotli", "-d", "-c", file.string()}));
    with_start += median(runs);
    baseline += std::max(median(runs) - start_cost, 0.0);
  }
  baseline = std::max(baseline, 1e-9);
  const double ratio = median(ours) / baseline;

  const std::uint64_t before = g_allocations.load();
  std::size_t found = 0;
  for (int r = 0; r < 1000; ++r) {
    for (const AssetEntry& e : table.entries) found += table.find(e.key) != nullptr ? 1u : 0u;
  }
  const std::uint64_t lookups_allocated = g_allocations.load() - before;

  std::printf("%s: %zu entries, %llu bytes stored, %llu plain\n", name, table.entries.size(),
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(plain));
  std::printf("  serve every entry: %.3f ms; brotli -d: %.3f ms (%.3f ms with its start-ups of %.3f ms)\n",
              median(ours) * 1e3, baseline * 1e3, with_start * 1e3, start_cost * 1e3);
  std::printf("  ratio %.2f (target <= 1.2) %s\n", ratio, ratio <= 1.2 ? "ok" : "MISSED");
  std::printf("  %zu lookups allocated %llu times (target 0) %s\n", found,
              static_cast<unsigned long long>(lookups_allocated), lookups_allocated == 0 ? "ok" : "MISSED");
  return ratio <= 1.2 && lookups_allocated == 0;
}

}  // namespace

int main() {
  bool ok = measure("embedded page", embedded_assets());

  drive::desktop::testing::ScratchDir dir;
  std::string sources, headers;
  for (const auto& f : std::filesystem::recursive_directory_iterator(BENCH_CORPUS)) {
    if (!f.is_regular_file()) continue;
    const auto ext = f.path().extension();
    if (ext == ".cpp") sources += drive::desktop::testing::read_text(f.path());
    if (ext == ".h") headers += drive::desktop::testing::read_text(f.path());
  }
  drive::desktop::testing::write_text(dir / "sources.js", sources);
  drive::desktop::testing::write_text(dir / "headers.js", headers);
  auto corpus = pack::pack_folder(dir.path());
  if (!corpus) {
    std::fprintf(stderr, "cannot pack %s: %s\n", BENCH_CORPUS, corpus.error().text().c_str());
    return 1;
  }
  std::vector<AssetEntry> entries;
  for (const auto& f : corpus->files) entries.push_back({f.key, f.offset, f.stored});
  const AssetTable table{entries, reinterpret_cast<const std::uint8_t*>(corpus->blob.data()), {}, {}};
  ok = measure("engine sources as two scripts", table) && ok;
  return ok ? 0 : 1;
}
