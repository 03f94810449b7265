// Quitting benchmark: `stop_within(5 s)` with 20 drives against the
// in-memory service, 10 of them idle in their long polls and 10 uploading a
// file each through a gateway that holds every block upload. Target: it
// returns within 5.1 s in every run.
#include "fake_service/service.h"

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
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

// Times how long stop_within() takes while uploads are stuck, over three separate rounds. Each
// round starts a fresh service and manager, waits until all drives are up to date, then holds
// block uploads at the gateway and writes one file into each of ten drive folders. The clock runs
// around stop_within() alone, so setup and cleanup are not measured. A round that cannot get its
// drives ready returns -1, which main() reports apart from the worst time.
constexpr int kDrives = 20;
constexpr int kUploading = 10;

// Milliseconds `stop_within(5 s)` took; -1 when the drives never got there.
double quit_once() {
  fake::Options options;
  // 20 * 3 + 16 gives 76 threads, so held requests do not starve the others.
  options.threads = static_cast<std::size_t>(kDrives) * 3 + 16;  // held polls and uploads take one each
  auto service = std::move(fake::FakeService::start(options)).value();
  const auto seeded = service->seed();
  // Starts at 2 because the seed already brings two drives; 18 more make the 20 waited for below.
  for (int i = 2; i < kDrives; ++i)
    service->grant(service->add_drive(seeded.organization, "team", "Drive " + std::to_string(i)), seeded.account,
                   "editor");
  drive::testing::TempDir tmp;
  folders::SyncConfig config;
  config.finish_setup(service->address(), seeded.account.to_string());
  // Saved before the manager is created, because its constructor reads the settings from this
  // file.
  if (!config.save(tmp.path() / "data" / "sync.json").ok()) return -1;
  auto session = std::make_shared<BenchSession>(service->address(), seeded.account.to_string(),
                                                seeded.device.to_string(), seeded.tokens.access_token);
  auto manager = SyncManager::create(std::make_shared<BenchApp>(), tmp.path() / "data", tmp.path() / "home", session);
  std::mutex mu;
  std::condition_variable cv;
  SyncStatus last;
  // The callback keeps a copy under `mu`, since statuses can be published from the manager's own
  // threads.
  manager->on_status([&](const SyncStatus& s) {
    std::lock_guard lock(mu);
    last = s;
    cv.notify_all();
  });
  manager->start();
  std::vector<std::string> folders;
  {
    std::unique_lock lock(mu);
    // All 20 drives must be up to date in one status. Fewer after 300 seconds ends the round with
    // -1.
    const bool up = cv.wait_for(lock, std::chrono::seconds(300), [&] {
      std::size_t n = 0;
      for (const auto& d : last.namespaces) n += d.state == SyncState::UpToDate ? 1u : 0u;
      return n == static_cast<std::size_t>(kDrives);
    });
    if (!up) return -1;
    for (const auto& d : last.namespaces) folders.push_back(d.folder);
  }
  // Held from here on, so the first sync of the drives is not affected.
  service->hold(fake::Endpoint::PutBlock);
  for (int i = 0; i < kUploading; ++i)
    std::ofstream(fs::path(folders[static_cast<std::size_t>(i)]) / "upload.bin", std::ios::binary)
        << std::string(256 * 1024, 'u');
  // Waits up to 120 seconds for the ten uploads to arrive. The round goes on even with fewer,
  // which is why the number held is printed with the time.
  const auto until = Steady::now() + std::chrono::seconds(120);
  while (service->held(fake::Endpoint::PutBlock) < static_cast<std::size_t>(kUploading) && Steady::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::size_t held = service->held(fake::Endpoint::PutBlock);
  const auto start = Steady::now();
  manager->stop_within(std::chrono::seconds(5));
  const double ms = ms_since(start);
  std::printf("  %zu uploads held at the gateway, %d drives idle: stop_within(5 s) took %.0f ms\n", held,
              kDrives - kUploading, ms);
  // Released after the measurement, so that runners still stuck in an upload can end before the
  // service stops.
  service->release(fake::Endpoint::PutBlock);
  service->stop();
  return ms;
}

}  // namespace

int main() {
  // Line buffering shows each round's result as it comes, even when the output goes to a pipe or
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  double worst = 0;
  bool all = true;
  for (int round = 0; round < 3; ++round) {
    const double ms = quit_once();
    if (ms < 0) all = false;
    // A failed round's -1 cannot lower the maximum: times of 5010, -1 and 5030 give a worst of
    // 5030, with `all` false.
    worst = std::max(worst, ms);
  }
  std::printf("quitting with %d drives: worst of 3 runs %.0f ms%s (target within 5100 ms every run)\n", kDrives, worst,
              all ? "" : ", a run never got its drives up to date");
  return 0;
}
