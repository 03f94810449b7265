// Main-thread stall benchmark: the body of "sync_status" (`status()` and
// its JSON text) called every 10 ms while `set_drive` turns a drive of 2,000
// remote files on (with exclusions, its runner then committing them) and
// `clear_cache` "unusedStores" destroys 20 unused stores, against the same
// calls while everything is idle, in the same run. Targets: p99 at most 5
// times the idle p99, no call over 100 ms.
#include "fake_service/service.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drive/store/store.h"
#include "drive/testing/temp_dir.h"
#include "sync/bench_rig.h"

namespace {

namespace fs = std::filesystem;
using namespace drive;
using namespace drive::sync;
using namespace drive::sync::bench;

constexpr int kFiles = 2'000;
constexpr int kUnusedStores = 20;

// Calls the status body every 10 ms until `done` holds; the call times.
template <class Done>
std::vector<double> sample(SyncManager& manager, Done done) {
  // Stays empty if `done` holds at the first look. `done` runs outside the timed part, so its own
  // cost is not in the figures.
  std::vector<double> out;
  auto next = Steady::now();
  while (!done()) {
    const auto start = Steady::now();
    (void)json::dump(json::Json(manager.status()));
    out.push_back(ms_since(start));
    // The schedule moves by 10 ms from the last planned time, not from the end of the call. After
    // a first call of 35 ms the sleeps until 10, 20 and 30 return at once, and the next real sleep
    // lasts until 40.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  return out;
}

// A drive that the snapshot does not list counts as Starting, so a wait on the still empty first
// `last` does not end early.
SyncState state_of(const SyncStatus& s, const NamespaceId& ns) {
  for (const auto& d : s.namespaces)
    if (d.namespace_id == ns) return d.state;
  return SyncState::Starting;
}

// Returns the exit code as well, so that `main` can leave with `return fail(__LINE__)`.
int fail(int line) {
  std::fprintf(stderr, "stall_bench: setup failed at line %d\n", line);
  return 1;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  fake::Options options;
  options.threads = 32;
  auto service = std::move(fake::FakeService::start(options)).value();
  const auto seeded = service->seed();
  drive::testing::TempDir tmp;
  const fs::path data = tmp.path() / "data";
  folders::SyncConfig config;
  config.finish_setup(service->address(), seeded.account.to_string());
  if (!config.save(data / "sync.json").ok()) return fail(__LINE__);
  auto session = std::make_shared<BenchSession>(service->address(), seeded.account.to_string(),
                                                seeded.device.to_string(), seeded.tokens.access_token);
  auto manager = SyncManager::create(std::make_shared<BenchApp>(), data, tmp.path() / "home", session);
  std::mutex mu;
  std::condition_variable cv;
  SyncStatus last;
  // Called on the publishing thread while StatusFeed holds its listener lock, so it only copies
  // the status and wakes the waiter. `mu` guards `last` here, in `wait_for` and in the loaded
  // sample.
  manager->on_status([&](const SyncStatus& s) {
    std::lock_guard lock(mu);
    last = s;
    cv.notify_all();
  });
  // Looks at `last` before sleeping, so a status that has already come counts; false means 300 s
  // went by without a match.
  auto wait_for = [&](auto pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(300), [&] { return pred(last); });
  };
  manager->start();
  const bool up = wait_for([&](const SyncStatus& s) {
    return state_of(s, seeded.personal) == SyncState::UpToDate && state_of(s, seeded.team) == SyncState::UpToDate;
  });
  if (!up) return fail(__LINE__);
  // The team drive goes off (its empty folder kept) before its files are
  // made: they arrive once it is turned on again.
  if (!manager->set_drive(seeded.team.to_string(), false, false, std::nullopt).ok()) return fail(__LINE__);
  if (!wait_for([&](const SyncStatus& s) { return state_of(s, seeded.team) == SyncState::NotSynced; })) return fail(__LINE__);
  // The root folder's node id has the same bytes as the drive's id.
  const NodeId team_root = NodeId::from_bytes(seeded.team.bytes());
  auto skipped = service->remote_create_folder(seeded.team, seeded.other_device, team_root, "Skipped");
  // The files all go into "Files"; "Skipped" stays empty and is the folder left out when the drive
  // is turned on.
  auto kept = service->remote_create_folder(seeded.team, seeded.other_device, team_root, "Files");
  if (!skipped.ok() || !kept.ok()) return fail(__LINE__);
  for (int i = 0; i < kFiles; ++i)
    (void)service->remote_write_file(seeded.team, seeded.other_device, kept->id, "file " + std::to_string(i) + ".txt",
                                     "content " + std::to_string(i));
  for (int i = 0; i < kUnusedStores; ++i) {
    const StoreIdentity id{service->address(), seeded.account, NamespaceId()};
    // The opened store is a temporary that ends with this condition, so the benchmark holds none
    // of them open when the clearing starts.
    if (!Store::open(data / "stores" / store::file_name(id), id).ok()) return fail(__LINE__);
  }

  // Three seconds at one call per 10 ms give about 300 calls, so the idle p99 rests on roughly the
  // three slowest.
  const auto idle_until = Steady::now() + std::chrono::seconds(3);
  const auto idle = sample(*manager, [&] { return Steady::now() >= idle_until; });

  // Starts at 2 before either thread exists, so the sampling cannot read 0 before both calls have
  // returned.
  std::atomic<int> running{2};
  std::thread turn_on([&] {
    (void)manager->set_drive(seeded.team.to_string(), true, false,
                             std::vector<std::string>{skipped->id.to_string()});
    --running;
  });
  std::thread clear([&] {
    (void)manager->clear_cache(cache::CacheKind::UnusedStores);
    --running;
  });
  // Bounds the sampling if the drive does not settle within 120 s.
  const auto cap = Steady::now() + std::chrono::seconds(120);
  const auto loaded = sample(*manager, [&] {
    if (Steady::now() >= cap) return true;
    // `last` says nothing about the finished work until both calls have returned, so it is not
    // looked at before that.
    if (running.load() != 0) return false;
    std::lock_guard lock(mu);
    for (const auto& d : last.namespaces)
      if (d.namespace_id == seeded.team) return d.state == SyncState::UpToDate && d.pending == 0;
    return false;
  });
  // Both threads use the manager, so they are joined before it is stopped.
  turn_on.join();
  clear.join();
  manager->stop();
  service->stop();

  const double i99 = percentile(idle, 0.99), l99 = percentile(loaded, 0.99);
  const double worst = percentile(loaded, 1.0);
  std::printf("sync_status every 10 ms, idle: p99 %.3f ms over %zu calls\n", i99, idle.size());
  std::printf("  while a drive of %d files is turned on and %d unused stores are cleared: p99 %.3f ms, worst %.3f ms "
              "over %zu calls\n",
              kFiles, kUnusedStores, l99, worst, loaded.size());
  // With an idle p99 of 0.2 ms and a loaded one of 0.8 ms this prints 4.00x, within the target.
  std::printf("  %.2fx the idle p99 (target at most 5x); worst call %.1f ms (target none over 100 ms)\n", l99 / i99,
              worst);
  // The targets are printed for the reader, not enforced: the exit code is 0 whatever the figures
  // are.
  return 0;
}
