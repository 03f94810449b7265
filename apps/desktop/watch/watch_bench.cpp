// Folder watcher benchmark, beside its baseline in the same run:
//   set-up: watching a tree of 100,000 folders, against `inotifywait -r -m`
//     on the same tree until it prints "Watches established.". Targets: at
//     most 1.0 times the baseline's time; memory at most 16 MiB over the
//     process's own before the watcher started.
//   burst: 10,000 files written into 1,000 new folders while watched: the
//     callbacks (wakes), the sync cycles they give through the runner's
//     debounce, and whether every new folder got its watch.
// Needs about 100,000 free inotify watches (the two never run at once).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/runner/debounce.h"
#include "drive/runner/wake_channel.h"
#include "drive/testing/bench_process.h"
#include "drive/testing/temp_dir.h"
#include "desktop/watch/folder_watcher.h"

namespace {

namespace fs = std::filesystem;
using namespace drive;
using Steady = std::chrono::steady_clock;

constexpr int kTop = 100;
constexpr int kPerTop = 999;  // 100 + 100 × 999 = 100,000 folders
constexpr int kNewFolders = 1000;
constexpr int kFilesEach = 10;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A figure in kB from /proc/{pid}/status ("VmRSS", "VmHWM").
long proc_kb(const std::string& pid, const std::string& key) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

void make_tree(const fs::path& root) {
  for (int t = 0; t < kTop; ++t) {
    const fs::path top = root / ("t" + std::to_string(t));
    fs::create_directories(top);
    for (int c = 0; c < kPerTop; ++c) fs::create_directory(top / ("folder-" + std::to_string(c)));
  }
}

// Time until inotifywait reports its watches, and its peak memory (kB).
bool baseline(const fs::path& root, const fs::path& log, double& ms, long& peak_kb) {
  const auto program = bench::find_program("inotifywait");
  if (!program) {
    std::printf("inotifywait not found (package inotify-tools)\n");
    return false;
  }
  bench::ChildProcess child;
  const auto start = Steady::now();
  if (!child.start({program->string(), "-r", "-m", root.string()}, log)) return false;
  const bool ok = bench::wait_for_log(log, "Watches established", '.', std::chrono::seconds(300)).has_value();
  ms = ms_since(start);
  peak_kb = proc_kb(std::to_string(child.pid()), "VmHWM");
  child.kill();
  return ok;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  drive::testing::TempDir tmp;
  const fs::path root = tmp.path() / "drive";
  std::printf("building %d folders...\n", kTop + kTop * kPerTop);
  make_tree(root);

  double base_ms = 0;
  long base_peak = 0;
  if (!baseline(root, tmp.path() / "inotifywait.log", base_ms, base_peak)) {
    std::printf("baseline failed\n");
    return 1;
  }

  // Ours, in this process; a wake channel and the runner's debounce count
  // the cycles the burst would give.
  auto [tx, rx] = wake_channel(Clock::system());
  std::atomic<long> wakes{0};
  const long rss_before = proc_kb("self", "VmRSS");
  const auto start = Steady::now();
  auto watcher = watch::FolderWatcher::start(
      root, [&wakes, tx = tx](const watch::Event&) {
        ++wakes;
        tx.send(Wake::Local);
      });
  const double ours_ms = ms_since(start);
  if (!watcher.ok()) {
    std::printf("watcher failed: %s\n", watcher.error().to_string().c_str());
    return 1;
  }
  const long rss_after = proc_kb("self", "VmRSS");
  const std::size_t watched = (*watcher)->watched();

  std::printf("set-up of %zu watches: ours %.0f ms, inotifywait %.0f ms (%.2fx; target at most 1.0x)\n", watched,
              ours_ms, base_ms, ours_ms / base_ms);
  std::printf("memory: ours +%.1f MiB over the process before (target at most 16 MiB); inotifywait peak %.1f MiB\n",
              static_cast<double>(rss_after - rss_before) / 1024.0, static_cast<double>(base_peak) / 1024.0);

  std::atomic<long> cycles{0};
  std::thread runner([&, &rx = rx] {  // clang 14 captures no structured binding
    for (Receive r = rx.recv(); r.got(); r = rx.recv()) {
      if (r.wake == Wake::Shutdown) return;
      if (r.wake != Wake::Local) continue;
      const auto d = runner::debounce_local(rx);
      ++cycles;
      if (d.end != runner::DebounceEnd::Settled) return;
    }
  });

  const auto burst = Steady::now();
  for (int f = 0; f < kNewFolders; ++f) {
    const fs::path dir = root / ("new-" + std::to_string(f));
    fs::create_directory(dir);
    for (int i = 0; i < kFilesEach; ++i) std::ofstream(dir / ("file-" + std::to_string(i) + ".txt")) << "x";
  }
  const double burst_ms = ms_since(burst);
  const std::size_t expected = watched + kNewFolders;
  const auto until = Steady::now() + std::chrono::seconds(30);
  while ((*watcher)->watched() < expected && Steady::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Let the last debounce settle (quiet for a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tx.send(Wake::Shutdown);
  runner.join();
  std::printf("burst of %d files in %d new folders (%.0f ms): %ld wakes, %ld cycles, %zu of %zu folders watched%s\n",
              kNewFolders * kFilesEach, kNewFolders, burst_ms, wakes.load(), cycles.load(), (*watcher)->watched(),
              expected, (*watcher)->watched() == expected ? "" : "  << MISSING WATCHES");
  watcher->reset();
  return 0;
}
