// Download benchmark with the desktop's folder watcher, beside its baseline
// in the same run: small files (0 to 64 KiB, ten to a folder; 20,000 by
// default) go up from one device, then down into an empty folder by a
// second device without a watcher (the baseline) and by a third with the
// watcher attached as the desktop attaches it (FolderWatcher with the
// runner's WatchLink, its events through sync::watch), all against the
// contract service in this process on loopback. Target: the watched
// download within 10% of the baseline's time. The wakes the watcher sent
// meanwhile are printed beside it (the runner's own placements send none).
//
//   watched_download_bench [--files N]
#include "fake_service/service.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "drive/testing/bench_drives.h"
#include "drive/testing/temp_dir.h"
#include "sync/wake_tap.h"
#include "sync/watch_filter.h"
#include "desktop/watch/folder_watcher.h"

namespace {

namespace fs = std::filesystem;
using namespace drive;
using bench::Device;
using bench::DriveSite;
using bench::Figure;
using bench::FileSizes;

constexpr const char* kTop = "tree";
constexpr std::size_t kPerFolder = 10;
constexpr std::uint64_t kLargestFile = 64 * 1024;
constexpr double kTarget = 1.10;

std::string rate(const Figure& f, std::size_t files) {
  char out[32];
  std::snprintf(out, sizeof out, "%.0f", static_cast<double>(files) / f.seconds);
  return out;
}

void print(const char* what, const Figure& f, std::size_t files) {
  std::printf("%-22s %8.2f s  %6s files/s  %.3f ms a file  (CPU %.2f s, this process with the service)\n", what,
              f.seconds, rate(f, files).c_str(), f.seconds * 1e3 / static_cast<double>(files),
              static_cast<double>(f.cpu_ns) / 1e9);
}

// A device's download into `site.folder`, with the desktop's watcher on
// it when `wakes` is given (the watcher's wakes counted there).
Figure download(Device& device, DriveSite site, const FileSizes& tree, int* wakes) {
  Figure f;
  std::unique_ptr<sync::WakeTap> tap;
  std::unique_ptr<watch::FolderWatcher> watcher;
  if (wakes != nullptr) site.watch = std::make_shared<WatchLink>();
  const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF);
  const bench::TimePoint t0 = bench::SteadyClock::now();
  if (!device.spawn(site)) return f;
  if (wakes != nullptr) {
    tap = std::make_unique<sync::WakeTap>(device.handle->sender());
    watch::WatchOptions options;
    options.link = site.watch;
    auto started = watch::FolderWatcher::start(site.folder, sync::watch(tap->sender()), start_thread,
                                               std::move(options));
    if (!started) {
      std::fprintf(stderr, "watcher: %s\n", started.error().to_string().c_str());
      return f;
    }
    watcher = std::move(*started);
  }
  auto at = device.box->wait_done(0, bench::kSyncLimit, [&] { return bench::list_files(site.folder) == tree; });
  if (!at) {
    std::fprintf(stderr, "%s did not finish: %s\n", site.label.c_str(), device.box->describe().c_str());
    return f;
  }
  f = Figure{bench::secs(t0, *at), bench::rusage_ns(RUSAGE_SELF) - cpu0, true};
  watcher.reset();
  if (tap) *wakes = tap->wakes.load();
  tap.reset();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::size_t files = 20000;
  if (argc == 3 && std::string(argv[1]) == "--files" && std::atoll(argv[2]) > 0) {
    files = static_cast<std::size_t>(std::atoll(argv[2]));
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: watched_download_bench [--files N]\n");
    return 2;
  }
  drive::testing::TempDir tmp;
  const fs::path up = tmp.path() / "device-up";
  for (const auto& dir : {up, tmp.path() / "plain", tmp.path() / "watched", tmp.path() / "state"})
    fs::create_directories(dir);
  const FileSizes tree = bench::small_tree(up, kTop, files, kPerFolder, kLargestFile, 0x3a7c4 + files);
  if (tree.size() != files) return 1;

  auto started = fake::FakeService::start();
  if (!started) {
    std::fprintf(stderr, "service: %s\n", started.error().to_string().c_str());
    return 1;
  }
  std::unique_ptr<fake::FakeService> service = std::move(*started);
  const fake::SeededAccount seeded = service->seed();
  const StoreIdentity identity{service->address(), seeded.account, seeded.personal};
  auto check = bench::client(service->address(), seeded.tokens.access_token);
  if (!check) return 1;
  auto site = [&](const std::string& label, const std::string& token) {
    return DriveSite{service->address(), identity, tmp.path() / "state" / (label + ".sqlite"), tmp.path() / label,
                     label, token};
  };

  std::printf("\n%zu files of 0 to 64 KiB in %zu folders\n", files, (files + kPerFolder - 1) / kPerFolder);
  Device uploader;
  std::uint64_t pages = 0;
  const Figure sent = bench::timed_sync(uploader, site("device-up", seeded.tokens.access_token),
                                        [&] { return bench::remote_files(*check, seeded.personal, pages) == tree; });
  uploader.stop();
  if (!sent.ok) return 1;
  print("drive up:", sent, files);

  Device plain;
  const Figure base =
      download(plain, site("plain", service->sign_in(seeded.account, seeded.other_device).access_token), tree, nullptr);
  plain.stop();
  if (!base.ok) return 1;
  print("drive down:", base, files);

  Device watched;
  const DeviceId third = service->add_device(seeded.account, "device-watched");
  int wakes = 0;
  const Figure with = download(watched, site("watched", service->sign_in(seeded.account, third).access_token), tree, &wakes);
  watched.stop();
  if (!with.ok) return 1;
  print("drive down, watched:", with, files);

  std::printf("download with the folder watcher: %.2fx the time without (target at most %.2fx), %d wakes from the "
              "watcher\n",
              with.seconds / base.seconds, kTarget, wakes);
  return 0;
}
