// Tray benchmark, against baselines in the same run, as processor time of
// this thread (median of 7 runs):
//   a replay of 1,000 statuses of 50 drives whose changes the tray does not
//     show: `Tray::refresh` per status against building the status snapshot
//     it reads (the drives' statuses copied out of the manager's map and
//     condensed); target at most the snapshot. Menu rebuilds are counted:
//     none for that replay, and one per changed view when every tenth
//     status changes the day's upload total.
//   a change of the drawing's kind (render, PNG file, hand-over to the main
//     loop) against gdk_pixbuf_save of the same image; target at most 3x.
#include <glib.h>
#include <glib/gstdio.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "desktop/icons/render.h"
#include "desktop/testing/scratch.h"
#include "desktop/tray/indicator.h"
#include "desktop/tray/main_queue.h"
#include "desktop/tray/tray.h"

namespace {

using namespace drive;
using namespace drive::tray;

double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median_of(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double start = cpu_now();
    body();
    times.push_back(cpu_now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Counting final : TrayIcon {
  int images = 0;
  int menus = 0;
  void set_image(icons::Image) override { ++images; }
  void set_menu(std::vector<MenuItem>) override { ++menus; }
  void set_tooltip(std::string) override {}
};

TrayLabels bench_labels() {
  TrayLabels l;
  l.tooltip = "Ulo Drive";
  l.stats = "{up} up, {down} down";
  l.syncing = "Syncing";
  l.synced = "Synced";
  l.folder = "{name}: {state}";
  l.conflicts = "{count} conflicts";
  l.pause = "Pause";
  l.quit = "Quit";
  return l;
}

// The manager's per-drive statuses, as it keeps them.
std::map<std::string, NamespaceStatus> drives(int count) {
  std::map<std::string, NamespaceStatus> out;
  for (int i = 0; i < count; ++i) {
    NamespaceStatus d;
    d.organization_name = "Organization";
    d.kind = "team";
    d.drive_name = "Drive " + std::to_string(i);
    d.folder = "/home/someone/Ulo Drive/Drive " + std::to_string(i);
    d.state = SyncState::Syncing;
    d.conflicts = 1;
    d.errors = {{"a/b.txt", "too_large", 0}, {"c/d.txt", "unreadable", 0}};
    d.stats.today.upload_bytes = 1 << 20;
    out.emplace(d.namespace_id.to_string(), d);
  }
  return out;
}

sync::SyncStatus snapshot(const std::map<std::string, NamespaceStatus>& statuses) {
  sync::SyncStatus s;
  s.namespaces.reserve(statuses.size());
  for (const auto& [id, status] : statuses) s.namespaces.push_back(status);
  std::tie(s.state, s.reason) = sync::overall(s.namespaces, std::nullopt, false);
  return s;
}

bool replay() {
  constexpr int kStatuses = 1000;
  auto manager = drives(50);
  std::vector<sync::SyncStatus> statuses;
  for (int i = 0; i < kStatuses; ++i) {
    for (auto& [id, d] : manager) d.pending = static_cast<std::uint32_t>(i);  // not shown
    statuses.push_back(snapshot(manager));
  }
  Counting icon;
  Tray tray;
  tray.set_labels(&icon, bench_labels(), statuses[0], std::nullopt);
  const int menus_before = icon.menus;
  const double refresh = median_of(7, [&] {
    for (const auto& s : statuses) tray.refresh(&icon, s, std::nullopt);
  });
  const int unchanged_rebuilds = icon.menus - menus_before;
  const double building = median_of(7, [&] {
    for (int i = 0; i < kStatuses; ++i) {
      sync::SyncStatus s = snapshot(manager);
      if (s.namespaces.size() != 50) std::abort();
    }
  });

  // Every tenth status changes a shown total.
  std::vector<sync::SyncStatus> changing = statuses;
  for (int i = 0; i < kStatuses; ++i) changing[static_cast<std::size_t>(i)].namespaces[0].stats.today.upload_bytes += (i / 10 + 1) << 20;
  const int menus_start = icon.menus;
  for (const auto& s : changing) tray.refresh(&icon, s, std::nullopt);
  const int changed_rebuilds = icon.menus - menus_start;

  const double ratio = refresh / building;
  const bool ok = ratio <= 1.0 && unchanged_rebuilds == 0 && changed_rebuilds == kStatuses / 10;
  std::printf("replay of %d statuses of 50 drives\n", kStatuses);
  std::printf("  Tray::refresh, nothing shown changes: %.3f ms; building the snapshots: %.3f ms\n", refresh * 1e3,
              building * 1e3);
  std::printf("  ratio %.2f (target <= 1.0); menu rebuilds %d (target 0); with every tenth view changed %d "
              "(target %d) %s\n",
              ratio, unchanged_rebuilds, changed_rebuilds, kStatuses / 10, ok ? "ok" : "MISSED");
  return ok;
}

bool kind_change() {
  drive::desktop::testing::ScratchDir dir;
  const std::string file = (dir / "icon.png").string();
  auto queue = MainQueue::create();
  int serial = 0;
  const int kChanges = 200;
  const double ours = median_of(7, [&] {
    for (int i = 0; i < kChanges; ++i) {
      auto kind = icons::kAllKinds[i % 7];
      icons::Image image = icons::render(kind, 32, false);
      const std::string name = (dir / ("icon-" + std::to_string(++serial) + ".png")).string();
      queue->push([image = std::move(image), name] {
        if (!write_png(image, name)) std::abort();
        g_unlink(name.c_str());
      });
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
  });
  std::vector<icons::Image> images;
  for (int i = 0; i < kChanges; ++i) images.push_back(icons::render(icons::kAllKinds[i % 7], 32, false));
  const double baseline = median_of(7, [&] {
    for (const auto& image : images)
      if (!write_png(image, file)) std::abort();
  });
  const double ratio = ours / baseline;
  std::printf("%d kind changes at 32 px\n", kChanges);
  std::printf("  render, PNG and hand-over: %.3f ms; gdk_pixbuf_save alone: %.3f ms\n", ours * 1e3, baseline * 1e3);
  std::printf("  ratio %.2f (target <= 3) %s\n", ratio, ratio <= 3.0 ? "ok" : "MISSED");
  return ratio <= 3.0;
}

}  // namespace

int main() {
  bool ok = replay();
  ok = kind_change() && ok;
  return ok ? 0 : 1;
}
