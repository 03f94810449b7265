// Sync manager benchmarks, each beside its baseline in the same run:
//   start-up: `start` with 10 and with 100 empty drives bound (set up
//     before) until every drive reports "up_to_date", against the in-memory
//     service. Target: the 100 drives take at most 12 times the 10.
//   status: `status()` and its JSON text while 100 drives of 50 per-path
//     errors each report 10 times a second, against serialising the same
//     records alone. Targets: p50 at most 1.5 times the baseline's, p99
//     under 5 ms.
#include "fake_service/service.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drive/testing/temp_dir.h"
#include "sync/bench_rig.h"

namespace {

namespace fs = std::filesystem;
using namespace drive;
using namespace drive::sync;
using namespace drive::sync::bench;

// Milliseconds from `start` until `drives` drives are "up_to_date"; -1 on
// time-out.
double start_up(int drives) {
  fake::Options options;
  // For example 36 threads for 10 drives and 216 for 100.
  options.threads = static_cast<std::size_t>(drives) * 2 + 16;  // each held long poll takes one
  auto service = std::move(fake::FakeService::start(options)).value();
  const auto seeded = service->seed();
  // Counts from 2 because the seeded account already has a personal and a team drive: for 10
  // drives, eight are added.
  for (int i = 2; i < drives; ++i) service->grant(service->add_drive(seeded.organization, "team", "Drive " + std::to_string(i)), seeded.account, "editor");
  drive::testing::TempDir tmp;
  folders::SyncConfig config;
  // The finished setup is on disk before the manager is created, so `start` has nothing to ask for
  // and goes straight to the drives.
  config.finish_setup(service->address(), seeded.account.to_string());
  if (!config.save(tmp.path() / "data" / "sync.json").ok()) return -1;
  auto session = std::make_shared<BenchSession>(service->address(), seeded.account.to_string(),
                                                seeded.device.to_string(), seeded.tokens.access_token);
  auto manager = SyncManager::create(std::make_shared<BenchApp>(), tmp.path() / "data", tmp.path() / "home", session);
  std::mutex mu;
  std::condition_variable cv;
  bool all = false;
  manager->on_status([&](const SyncStatus& s) {
    std::size_t up = 0;
    for (const auto& n : s.namespaces) up += n.state == SyncState::UpToDate ? 1u : 0u;
    // Only a report in which all the drives are up at the same time counts. The flag is never
    // taken back, so a later change of state cannot undo the result.
    if (up == static_cast<std::size_t>(drives)) {
      std::lock_guard lock(mu);
      all = true;
      cv.notify_all();
    }
  });
  // Taken after the service, the config and the manager are ready, so only the work from `start`
  // on is measured.
  const auto start = Steady::now();
  manager->start();
  double ms = -1;
  {
    std::unique_lock lock(mu);
    // The predicate also catches a finish that came before this wait began. On time-out ms keeps
    // its -1.
    if (cv.wait_for(lock, std::chrono::seconds(300), [&] { return all; })) ms = ms_since(start);
  }
  // The status callback refers to locals declared after the manager, which are destroyed before
  // it, so the manager is stopped while they still exist.
  manager->stop();
  service->stop();
  return ms;
}

// A drive in the error state with 50 errors, their times one millisecond apart: the load that both
// the baseline and the reporters use.
NamespaceStatus record(const NamespaceId& ns) {
  NamespaceStatus st;
  st.namespace_id = ns;
  st.organization_id = "0190a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";
  st.organization_name = "Example Org";
  st.kind = "team";
  st.drive_name = "Team Drive";
  st.folder = "/home/ada/Ulo Drive/Example Org \u2013 Team Drive";
  st.state = SyncState::Error;
  for (int e = 0; e < 50; ++e)
    st.errors.push_back(FileError{"reports/2026/quarter-" + std::to_string(e) + "/summary.xlsx",
                                  "permission denied: cannot write the file", 1'781'000'000'000 + e});
  return st;
}

// The manager is never started here; what it knows of the drives comes from the sinks alone.
void status_under_reports() {
  constexpr int kDrives = 100;
  constexpr int kSamples = 500;
  drive::testing::TempDir tmp;
  auto session = std::make_shared<BenchSession>("http://127.0.0.1:9", AccountId().to_string(), DeviceId().to_string(), "t");
  auto manager = SyncManager::create(std::make_shared<BenchApp>(), tmp.path() / "data", tmp.path() / "home", session);
  std::vector<NamespaceStatus> records;
  for (int i = 0; i < kDrives; ++i) records.push_back(record(NamespaceId()));

  // Baseline: the same records serialised alone, nothing else running.
  std::vector<double> alone;
  for (int i = 0; i < kSamples; ++i) {
    const auto start = Steady::now();
    // The conversion and the text are both inside the measured time, as in the loaded loop below,
    // so the two can be compared.
    json::Json j = records;
    (void)json::dump(j);
    alone.push_back(ms_since(start));
  }

  // Every drive reports 10 times a second through its own sink.
  std::atomic<bool> stop{false};
  std::atomic<long> reports{0};
  std::vector<std::thread> reporters;
  for (int i = 0; i < kDrives; ++i) {
    reporters.emplace_back([&, i] {
      const NamespaceStatus& mine = records[static_cast<std::size_t>(i)];
      auto sink = manager->sink(mine.namespace_id.to_string(), std::make_shared<std::atomic<std::uint64_t>>(0));
      // Spreads the drives over the period. The first report goes out at once; the second is due
      // after 100 ms for drive 0 and after 199 ms for drive 99.
      auto next = Steady::now() + std::chrono::milliseconds(i);
      while (!stop.load()) {
        sink(mine);
        ++reports;
        // Counted on from the planned time, not from now, so a late report does not lower the
        // rate.
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
      }
    });
  }
  // Gives the drives time to report before the samples begin, so that status() has the full
  // records to copy.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> loaded;
  // Only reports made during the samples count towards the printed rate, about 1000 a second if
  // all the drives keep up.
  const long before = reports.load();
  const auto began = Steady::now();
  for (int i = 0; i < kSamples; ++i) {
    const auto start = Steady::now();
    json::Json j = manager->status();
    (void)json::dump(j);
    loaded.push_back(ms_since(start));
  }
  const double seconds = ms_since(began) / 1000.0;
  const long made = reports.load() - before;
  // Each reporter sees the flag after its current sleep; they are joined while the records and the
  // manager they use still exist.
  stop = true;
  for (auto& t : reporters) t.join();

  const double a50 = percentile(alone, 0.5), a99 = percentile(alone, 0.99);
  const double l50 = percentile(loaded, 0.5), l99 = percentile(loaded, 0.99);
  std::printf("status of %d drives x 50 errors under %.0f reports/s: p50 %.3f ms, p99 %.3f ms\n", kDrives,
              static_cast<double>(made) / seconds, l50, l99);
  std::printf("  serialising the records alone: p50 %.3f ms, p99 %.3f ms\n", a50, a99);
  std::printf("  p50 %.2fx the baseline (target at most 1.5x); p99 %.3f ms (target under 5 ms)\n", l50 / a50, l99);
}

}  // namespace

int main() {
  // Line buffering shows each round as it ends, also when the output goes to a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<double> ten, hundred;
  // Both sizes run in each round, so a slow spell of the machine affects both and not just one
  // side of the ratio.
  for (int round = 0; round < 3; ++round) {
    ten.push_back(start_up(10));
    hundred.push_back(start_up(100));
    std::printf("  round %d: 10 drives %.0f ms, 100 drives %.0f ms\n", round + 1, ten.back(), hundred.back());
  }
  const double t10 = percentile(ten, 0.5), t100 = percentile(hundred, 0.5);
  std::printf("start-up to all up_to_date: 10 drives %.0f ms, 100 drives %.0f ms (median of 3): %.1fx (target at most 12x)\n",
              t10, t100, t100 / t10);
  status_under_reports();
  return 0;
}
