// Benchmarks of the whole program, beside baselines in the same run, on a
// private session bus (the desktop test launcher), a private Xvfb and the
// contract service in this process, signed in with the standard account's
// two drives:
//   start to first paint of the loaded page, against a minimal GTK+WebKit
//     window (this program run with --minimal-window). The page counts as
//     painted once its heading's dark pixels are on the X server.
//     Target: at most 1.3 times; the pairs are interleaved.
//   a second launch's forward through the front (the program as users
//     start it), against `gdbus call` of the same method with the same
//     message. Target: at most 2 times. The full program's own forward
//     (ulo-drive-app started directly) is printed beside, without a target.
//   60 s idle of the whole process tree, beside the minimal window idling
//     as long: RSS at most 1.5 times; CPU time is printed beside.
// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/bare_window.h"
#include "app/open_core.h"
#include "app/process_tree.h"
#include "desktop/testing/process.h"
#include "app/signed_in.h"
#include "desktop/launch/hand_over.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/bench_stage.h"
#include <X11/Xutil.h>

namespace {

using namespace drive;
using namespace drive::app::testing;
namespace fs = std::filesystem;

using Steady = std::chrono::steady_clock;
constexpr int kPaintRounds = 5;
constexpr int kForwardRounds = 10;
constexpr auto kIdle = std::chrono::seconds(60);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* what, double ours, double baseline, double target, const char* unit) {
  const double ratio = ours / baseline;
  std::printf("%-40s %10.3f %s   baseline %10.3f %s   ratio %.2f (target <= %.1f) %s\n", what, ours, unit, baseline,
              unit, ratio, target, ratio <= target ? "ok" : "OVER");
  std::fflush(stdout);
}

// True once the top left of the window "Ulo Drive" shows a dark pixel.
bool painted(Display* x) {
  Window w = find_window(x, DefaultRootWindow(x));
  if (w == 0) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, w, &attributes) == 0 || attributes.map_state != IsViewable) return false;
  const unsigned width = static_cast<unsigned>(std::min(attributes.width, 500));
  const unsigned height = static_cast<unsigned>(std::min(attributes.height, 160));
  XImage* image = XGetImage(x, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool dark = false;
  for (unsigned row = 0; row < height && !dark; ++row)
    for (unsigned col = 0; col < width && !dark; ++col) {
      const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      dark = ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 96;
    }
  XDestroyImage(image);
  return dark;
}

// Seconds from the start of `argv` to its first paint; the program is
// then ended with SIGTERM. Negative when it never painted.
double first_paint(Display* x, const std::vector<std::string>& argv) {
  const auto start = Steady::now();
  const pid_t pid = spawn(argv, "/dev/null");
  if (pid <= 0) return -1;
  const bool seen = eventually([&] { return painted(x); }, std::chrono::milliseconds(2));
  const double took = std::chrono::duration<double>(Steady::now() - start).count();
  ::kill(pid, SIGTERM);
  wait_exit(pid);
  // The window is gone before the next round looks for one.
  eventually([&] { return find_window(x, DefaultRootWindow(x)) == 0; });
  return seen ? took : -1;
}

double seconds_of(const std::vector<std::string>& argv) {
  const auto start = Steady::now();
  auto done = desktop::testing::run(argv);
  if (done.status != 0) std::fprintf(stderr, "%s: exit %d %s\n", argv[0].c_str(), done.status, done.err.c_str());
  return std::chrono::duration<double>(Steady::now() - start).count();
}

struct TreeUse {
  long rss_kib = 0;
  long cpu_ticks = 0;
};

// `root` and every process below it: resident memory and CPU time.
TreeUse tree_use(pid_t root) {
  TreeUse use;
  for (pid_t pid : process_tree(root)) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) use.rss_kib += std::stol(line.substr(6));
    const auto fields = stat_fields(std::to_string(pid));
    if (fields.size() > 12) use.cpu_ticks += std::stol(fields[11]) + std::stol(fields[12]);  // utime, stime
  }
  return use;
}

bool name_owned() {
  auto called = desktop::testing::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                       launch::guard_bus_name(app::kAppId)});
  return called.out.find("true") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--minimal-window") return bare_window(argc, argv, "Ulo Drive", false);
  // A bus, HOME and XDG folders of its own.
  if (!app::testing::under_test_launcher(BUS_RUN)) return 1;
  BenchStage stage;
  if (!stage.start("launch_bench")) return 1;
  auto& service = stage.service;
  Display* x = stage.x;

  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::vector<std::string> minimal{self, "--minimal-window"};
  const std::vector<std::string> program{ULO_DRIVE_PROGRAM};

  std::vector<double> ours;
  std::vector<double> baseline;
  for (int i = 0; i < kPaintRounds; ++i) {
    baseline.push_back(first_paint(x, minimal));
    ours.push_back(first_paint(x, program));
  }
  if (std::min(*std::min_element(ours.begin(), ours.end()), *std::min_element(baseline.begin(), baseline.end())) < 0) {
    std::fprintf(stderr, "launch_bench: a window never painted\n");
    return 1;
  }
  report("start to first paint (median)", median(ours), median(baseline), 1.3, "s");

  const pid_t running = spawn(program, "/dev/null");
  eventually(name_owned);
  eventually([&] { return painted(x); });
  ours.clear();
  baseline.clear();
  const std::vector<std::string> gdbus{"gdbus",
                                       "call",
                                       "--session",
                                       "--dest",
                                       launch::guard_bus_name(app::kAppId),
                                       "--object-path",
                                       launch::guard_object_path(app::kAppId),
                                       "--method",
                                       std::string(launch::kHandOverInterface) + "." + launch::kHandOverMethod,
                                       "['" + std::string(ULO_DRIVE_PROGRAM) + "']",
                                       "/"};
  std::vector<double> full;
  for (int i = 0; i < kForwardRounds; ++i) {
    baseline.push_back(seconds_of(gdbus));
    ours.push_back(seconds_of(program));
    full.push_back(seconds_of({ULO_DRIVE_FULL_PROGRAM}));
  }
  report("second launch's forward (median)", median(ours), median(baseline), 2.0, "s");
  std::printf("%-40s %10.3f s    (ratio %.2f, no target)\n", "  the full program's own forward", median(full),
              median(full) / median(baseline));

  const pid_t idle_baseline = spawn(minimal, "/dev/null");
  eventually([&] { return find_window(x, DefaultRootWindow(x), "Ulo Drive") != 0; });
  const TreeUse ours_before = tree_use(running);
  const TreeUse baseline_before = tree_use(idle_baseline);
  std::this_thread::sleep_for(kIdle);
  const TreeUse ours_after = tree_use(running);
  const TreeUse baseline_after = tree_use(idle_baseline);
  report("60 s idle, RSS of the process tree", static_cast<double>(ours_after.rss_kib) / 1024,
         static_cast<double>(baseline_after.rss_kib) / 1024, 1.5, "MiB");
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf("%-40s %10.2f s    baseline %10.2f s\n", "60 s idle, CPU time of the process tree",
              static_cast<double>(ours_after.cpu_ticks - ours_before.cpu_ticks) / tick,
              static_cast<double>(baseline_after.cpu_ticks - baseline_before.cpu_ticks) / tick);
  std::printf("%-40s %10llu\n", "  long polls the service answered",
              static_cast<unsigned long long>(service->counters().requests_to(fake::Endpoint::Wait)));

  ::kill(idle_baseline, SIGTERM);
  ::kill(running, SIGTERM);
  wait_exit(idle_baseline);
  wait_exit(running);
  return 0;
}
