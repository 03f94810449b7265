// Cache report benchmark: `cache_report` over a kept folder (a drive turned
// off with its files kept) of 100,000 entries, against `du -sb` of the same
// folder in the same run (target: at most 1.5 times), and over one of
// 1,000,000 entries (target: returns within 2.2 s with "partial" true).
// Entries are files of 8 bytes, 99 to a folder.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "drive/testing/temp_dir.h"
#include "sync/bench_rig.h"

namespace {

namespace fs = std::filesystem;
using namespace drive;
using namespace drive::sync;
using namespace drive::sync::bench;

constexpr int kPerFolder = 99;

void fill(const fs::path& root, int entries) {
  int made = 0;
  for (int d = 0; made < entries; ++d) {
    const fs::path dir = root / ("folder " + std::to_string(d));
    fs::create_directories(dir);
    ++made;
    for (int f = 0; f < kPerFolder && made < entries; ++f, ++made) {
      std::ofstream(dir / ("file " + std::to_string(f) + ".txt"), std::ios::binary) << "12345678";
    }
  }
}

struct Timed {
  double ms = -1;
  std::int64_t bytes = 0;
  bool partial = false;
};

Timed report_kept(const fs::path& data, const fs::path& home, const fs::path& kept) {
  folders::SyncConfig config;
  folders::Binding b;
  b.server = "http://127.0.0.1:9";
  b.account = AccountId().to_string();
  b.namespace_id = NamespaceId().to_string();
  b.folder = kept;
  b.enabled = false;
  b.kept = true;
  config.bindings.push_back(b);
  if (!config.save(data / "sync.json").ok()) return {};
  auto session = std::make_shared<BenchSession>(b.server, b.account, DeviceId().to_string(), "t");
  auto manager = SyncManager::create(std::make_shared<BenchApp>(), data, home, session);
  const auto start = Steady::now();
  const auto rows = manager->cache_report(std::nullopt);
  Timed t;
  t.ms = ms_since(start);
  for (const auto& r : rows) {
    if (r.kind != cache::CacheKind::KeptFolders) continue;
    t.bytes = r.bytes;
    t.partial = r.partial;
  }
  return t;
}

double du_ms(const fs::path& kept) {
  const std::string cmd = "du -sb '" + kept.string() + "' > /dev/null";
  const auto start = Steady::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return ms_since(start);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  {
    drive::testing::TempDir tmp;
    const fs::path kept = tmp.path() / "home" / "Ulo Drive" / "Kept";
    fill(kept, 100'000);
    (void)du_ms(kept);  // both walks start from a warm cache
    const Timed r = report_kept(tmp.path() / "data", tmp.path() / "home", kept);
    const double du = du_ms(kept);
    std::printf("cache_report over a kept folder of 100,000 entries: %.0f ms (%lld bytes, partial %s)\n", r.ms,
                static_cast<long long>(r.bytes), r.partial ? "true" : "false");
    std::printf("  du -sb of it: %.0f ms; %.2fx (target at most 1.5x)\n", du, r.ms / du);
  }
  {
    drive::testing::TempDir tmp;
    const fs::path kept = tmp.path() / "home" / "Ulo Drive" / "Kept";
    fill(kept, 1'000'000);
    const Timed r = report_kept(tmp.path() / "data", tmp.path() / "home", kept);
    std::printf("cache_report over a kept folder of 1,000,000 entries: %.0f ms, partial %s (target within 2200 ms, "
                "partial true)\n",
                r.ms, r.partial ? "true" : "false");
  }
  return 0;
}
