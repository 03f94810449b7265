// Asset serving, beside its baseline in the same run:
//   decompress every entry through `serve` against Debian's `brotli -d` on
//     the same streams (one process over all of them, its start-up cost
//     measured on an empty stream and taken off). Target: at most 1.2 times
//     the tool.
//   a lookup of every key allocates nothing (counted). Target: 0.
// Two tables: the embedded page, and the engine's own sources packed the
// same way (a text corpus of about a megabyte, so the figures mean
// something while the embedded page is a small fixture).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "context/policy.h"
#include "context/serve.h"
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
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs argv with its output thrown away; seconds until it ended.
double timed_run(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return took;
}

bool measure(const char* name, const AssetTable& table) {
  const std::string policy = policy_text({"https://api.example", "https://blocks.example", "https://office.example"});
  std::uint64_t plain = 0, stored = 0;
  for (const AssetEntry& e : table.entries) stored += e.stored;

  std::vector<double> ours;
  for (int r = 0; r < kRounds; ++r) {
    std::uint64_t bytes = 0;
    const auto start = Clock::now();
    for (const AssetEntry& e : table.entries) {
      const Served s = serve(table, policy, "ulo-app://localhost", e.key);
      if (s.status != 200) std::abort();
      bytes += s.body.size();
    }
    ours.push_back(seconds_since(start));
    plain = bytes;
  }

  drive::desktop::testing::ScratchDir dir;
  std::vector<std::string> all{"brotli", "-d", "-c"};
  std::size_t i = 0;
  for (const AssetEntry& e : table.entries) {
    const auto file = dir / ("e" + std::to_string(i++) + ".br");
    const auto bytes = table.stored(e);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    all.push_back(file.string());
  }
  const auto empty = dir / "empty.br";
  std::ofstream(empty, std::ios::binary).write("\x06", 1);  // an empty brotli stream
  std::vector<double> tool, start_up;
  for (int r = 0; r < kRounds; ++r) {
    tool.push_back(timed_run(all));
    start_up.push_back(timed_run({"brotli", "-d", "-c", empty.string()}));
  }
  const double baseline = std::max(median(tool) - median(start_up), 1e-9);
  const double ratio = median(ours) / baseline;

  const std::uint64_t before = g_allocations.load();
  std::size_t found = 0;
  for (int r = 0; r < 1000; ++r) {
    for (const AssetEntry& e : table.entries) found += table.find(e.key) != nullptr ? 1 : 0;
  }
  const std::uint64_t lookups_allocated = g_allocations.load() - before;

  std::printf("%s: %zu entries, %llu bytes stored, %llu plain\n", name, table.entries.size(),
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(plain));
  std::printf("  serve every entry: %.3f ms; brotli -d: %.3f ms (%.3f ms with its start-up)\n", median(ours) * 1e3,
              baseline * 1e3, median(tool) * 1e3);
  std::printf("  ratio %.2f (target <= 1.2) %s\n", ratio, ratio <= 1.2 ? "ok" : "MISSED");
  std::printf("  %zu lookups allocated %llu times (target 0) %s\n", found,
              static_cast<unsigned long long>(lookups_allocated), lookups_allocated == 0 ? "ok" : "MISSED");
  return ratio <= 1.2 && lookups_allocated == 0;
}

}  // namespace

int main() {
  bool ok = measure("embedded page", embedded_assets());

  auto corpus = pack::pack_folder(std::filesystem::path(BENCH_CORPUS));
  if (!corpus) {
    std::fprintf(stderr, "cannot pack %s: %s\n", BENCH_CORPUS, corpus.error().text().c_str());
    return 1;
  }
  std::vector<AssetEntry> entries;
  for (const auto& f : corpus->files) entries.push_back({f.key, f.offset, f.stored});
  const AssetTable table{entries, reinterpret_cast<const std::uint8_t*>(corpus->blob.data()), {}, {}};
  ok = measure("engine sources", table) && ok;
  return ok ? 0 : 1;
}
