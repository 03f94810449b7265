// Benchmark of the program at rest: signed in and synced against the
// contract service in this process, on a private session bus and Xvfb,
// with 1 and then 10 drives. For each, the program and a bare GTK+WebKit
// window started beside it are measured over a window (IDLE_BENCH_SECONDS,
// 120 by default) while shown, then again after both were closed (the
// program to its tray, the bare window hidden). Wake-ups are the context
// switches of every thread (/proc/<pid>/task/*/status) of every process
// of each tree (app, web, network), per minute. A thread that never named
// itself carries its process's name; such threads count as "(unnamed)" in
// both trees, and a name that begins with the process's own name cut
// short and a colon counts by what follows it, so that the two processes'
// names do not set them apart.
// Each measure begins once the tray, through a tray host stand-in on the
// bus, reads "Up to date" (in English or Arabic), and both trees' web
// processes are at rest: the page hands the tray its labels early in its
// start, while its first screens, their queries, scripts and first frames
// still run for seconds (longer with 10 drives), which would otherwise
// count as the shown window's rest. The closed measure begins 30 s after the
// close. The service listens on the page's built-in origins, so that the
// page's own calls (its notification stream, its queries) are answered as in
// use rather than refused and retried.
// WebKit's threads in the app process (those the bare window's app process
// has a thread of that name for, and those WebKit starts only for some pages
// or only while drawing, such as its vblank monitor) count as WebKit's in
// both trees, never as the program's own.
//   Targets, hidden: the program's own threads (the app process's threads
//   less WebKit's and the main thread, which both run) at most 2 a minute in
//   all, and with 10 drives no more than with 1; every process within 1.2
//   times the bare window's process of the same kind. The figures with the
//   window shown are printed beside the same targets and anchors.
// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app/bare_window.h"
#include "app/process_tree.h"
#include "app/tray_host.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/bench_stage.h"

namespace {

using namespace drive;
using namespace drive::app::testing;
namespace fs = std::filesystem;

constexpr const char* kBareTitle = "bare window";
constexpr double kOwnTarget = 2.0;
constexpr double kProcessTarget = 1.2;
constexpr const char* kUnnamed = "(unnamed)";
// At rest: a web process that runs less than this each second for
// kRestSeconds in a row (the three status polls a second take far less; a
// page's start takes hundreds of milliseconds a second).
constexpr std::uint64_t kRestNsPerSecond = 25'000'000;
constexpr int kRestSeconds = 3;
constexpr auto kAfterClose = std::chrono::seconds(30);
// Threads WebKit's UI-process side starts by need, so that the bare window
// may lack them in a measure where the program has them.
const std::set<std::string> kWebKitThreads = {"VBlankMonitor"};
// The port of a built-in origin ("http://127.0.0.1:17801").
std::uint16_t port_of(const std::string& origin) {
  return static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
}

// The tray's title once the page's labels are in and every drive is
// synced, in either of the page's languages (Arabic is its default).
const std::vector<std::string> kUpToDate = {"Ulo Drive \xE2\x80\x93 Up to date",
                                            "Ulo Drive \xE2\x80\x93 \u0645\u062D\u062F\u064E\u0651\u062B"};

struct Thread {
  std::string process;  // the process's name
  std::string name;
  bool main = false;
  long switches = 0;
};

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Every thread of the tree under `root`, by its /proc path.
std::map<std::string, Thread> threads_of(pid_t root) {
  std::map<std::string, Thread> seen;
  for (pid_t pid : process_tree(root)) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    const std::string process = first_line(proc / "comm");
    std::error_code missing;
    for (const auto& task : fs::directory_iterator(proc / "task", missing)) {
      Thread t{process, first_line(task.path() / "comm"), task.path().filename() == std::to_string(pid), 0};
      if (!t.main && t.name == process) t.name = kUnnamed;
      // Some libraries put the process's name, cut, before their own.
      const auto colon = t.name.find(':');
      if (colon != std::string::npos && colon > 0 && process.rfind(t.name.substr(0, colon), 0) == 0)
        t.name = "(process)" + t.name.substr(colon);
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          t.switches += std::stol(line.substr(line.find(':') + 1));
      seen[task.path().string()] = t;
    }
  }
  return seen;
}

// Wake-ups a minute of each thread alive at the end of `seconds`; one born
// during it counts from its birth (the JS heap's collector starts helper
// threads for a collection and lets them go later), so that work done on
// such threads still shows. One that ended before the end is not seen.
std::vector<std::pair<Thread, double>> per_minute(const std::map<std::string, Thread>& before,
                                                  const std::map<std::string, Thread>& after, double seconds) {
  std::vector<std::pair<Thread, double>> rates;
  for (const auto& [path, t] : after) {
    const auto was = before.find(path);
    const long from = was == before.end() ? 0 : was->second.switches;
    rates.emplace_back(t, static_cast<double>(t.switches - from) * 60 / seconds);
  }
  return rates;
}

// The kind of a process: WebKit's web and network processes by name, the
// rest of the tree (the program's front and app, the bare window) "app".
std::string kind(const Thread& t) {
  if (t.process.rfind("WebKitWebProces", 0) == 0) return "web";
  if (t.process.rfind("WebKitNetworkPr", 0) == 0) return "network";
  return "app";
}

struct Figures {
  std::map<std::string, double> processes;  // by kind
  double webkit = 0;  // WebKit's threads of the app process
  double own = 0;
  std::vector<std::pair<std::string, double>> own_threads;
  // The web process's threads by name (several of one name summed), to set
  // beside the bare window's.
  std::map<std::string, double> web_threads;
};

Figures sum(const std::vector<std::pair<Thread, double>>& rates, const std::set<std::string>& bare_names) {
  Figures f;
  for (const auto& [t, rate] : rates) {
    f.processes[kind(t)] += rate;
    if (kind(t) == "web") f.web_threads[t.main ? "(main)" : t.name] += rate;
    if (kind(t) != "app" || t.main) continue;
    if (bare_names.count(t.name) != 0 || kWebKitThreads.count(t.name) != 0) {
      f.webkit += rate;
    } else {
      f.own += rate;
      f.own_threads.emplace_back(t.name, rate);
    }
  }
  std::sort(f.own_threads.begin(), f.own_threads.end(), [](auto& a, auto& b) { return a.second > b.second; });
  return f;
}

// Asks the window named `title` to close, as its close button does.
bool close_window(Display* x, const std::string& title) {
  const Window w = find_window(x, DefaultRootWindow(x), title, true);
  if (w == 0) return false;
  ask_to_close(x, w);
  return eventually([&] { return find_window(x, DefaultRootWindow(x), title, true) == 0; });
}

// CPU time the web processes of the tree under `root` have run, from each
// thread's /proc schedstat (nanoseconds on the CPU first).
std::uint64_t web_cpu_ns(pid_t root) {
  std::uint64_t ns = 0;
  for (pid_t pid : process_tree(root)) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (first_line(proc / "comm").rfind("WebKitWebProces", 0) != 0) continue;
    std::error_code missing;
    for (const auto& task : fs::directory_iterator(proc / "task", missing)) {
      std::ifstream schedstat(task.path() / "schedstat");
      std::uint64_t on_cpu = 0;
      if (schedstat >> on_cpu) ns += on_cpu;
    }
  }
  return ns;
}

// Waits until the web processes of both trees are at rest; the seconds it
// took, or a negative figure when they never came to rest.
double come_to_rest(pid_t program, pid_t bare) {
  const auto from = std::chrono::steady_clock::now();
  int quiet = 0;
  std::uint64_t last = web_cpu_ns(program) + web_cpu_ns(bare);
  while (quiet < kRestSeconds) {
    if (std::chrono::steady_clock::now() - from > kPatience) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::uint64_t now = web_cpu_ns(program) + web_cpu_ns(bare);
    quiet = now - last < kRestNsPerSecond ? quiet + 1 : 0;
    last = now;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Waits for rest and says how long it took.
void rest_before(const char* what, pid_t program, pid_t bare) {
  const double took = come_to_rest(program, bare);
  if (took < 0)
    std::fprintf(stderr, "idle_bench: the web processes never came to rest (%s)\n", what);
  else
    std::printf("(%s: the web processes came to rest %.0f s after the tray read \"Up to date\")\n", what, took);
}

struct Run {
  Figures ours;
  Figures bare;
};

Run measure(pid_t program, pid_t bare, double seconds) {
  const auto ours_before = threads_of(program);
  const auto bare_before = threads_of(bare);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto ours_after = threads_of(program);
  const auto bare_after = threads_of(bare);
  std::set<std::string> bare_names;
  for (const auto& [path, t] : bare_after)
    if (kind(t) == "app") bare_names.insert(t.name);
  return {sum(per_minute(ours_before, ours_after, seconds), bare_names),
          sum(per_minute(bare_before, bare_after, seconds), bare_names)};
}

const char* verdict(bool ok) { return ok ? "ok" : "OVER"; }

void print(const char* what, const Run& run) {
  std::printf("%s\n", what);
  for (const std::string k : {"app", "network", "web"}) {
    const auto found = run.ours.processes.find(k);
    if (found == run.ours.processes.end()) {
      // Its process came or went during the measure (WebKit may end one).
      std::printf("  %-30s no process alive across the measure\n", k.c_str());
      continue;
    }
    const double rate = found->second;
    const auto bare = run.bare.processes.find(k);
    const double anchor = bare == run.bare.processes.end() ? 0 : bare->second;
    std::printf("  %-30s %9.1f /min   bare window %9.1f /min   ratio %5.2f (target <= %.1f) %s\n", k.c_str(), rate,
                anchor, anchor > 0 ? rate / anchor : 0, kProcessTarget, verdict(rate <= kProcessTarget * anchor));
  }
  std::printf("  %-30s %9.1f /min   bare window %9.1f /min\n", "app: WebKit's threads", run.ours.webkit,
              run.bare.webkit);
  std::printf("  %-30s %9.1f /min   bare window %9.1f /min   (target <= %.0f) %s\n", "program's own threads",
              run.ours.own, run.bare.own, kOwnTarget, verdict(run.ours.own <= kOwnTarget));
  for (const auto& [name, rate] : run.ours.own_threads)
    if (rate > 0) std::printf("    %-28s %9.1f /min\n", name.c_str(), rate);
  std::map<std::string, std::pair<double, double>> web;
  for (const auto& [name, rate] : run.ours.web_threads) web[name].first = rate;
  for (const auto& [name, rate] : run.bare.web_threads) web[name].second = rate;
  std::printf("  %-30s\n", "web process, by thread:");
  for (const auto& [name, rates] : web)
    if (rates.first > 0 || rates.second > 0)
      std::printf("    %-28s %9.1f /min   bare window %9.1f /min\n", name.c_str(), rates.first, rates.second);
  std::fflush(stdout);
}

// The tray item's title, "" until the program's item has registered.
std::string tray_title(GDBusConnection* bus, const Watcher& tray) {
  if (tray.path.empty()) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, tray.sender.c_str(), tray.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (reply == nullptr) return {};
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::string title = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
  g_variant_unref(inner);
  g_variant_unref(reply);
  return title;
}

// Waits, pumping the tray host, until the tray says every drive is synced.
bool up_to_date(GDBusConnection* bus, const Watcher& tray) {
  return eventually([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const std::string title = tray_title(bus, tray);
    return std::any_of(kUpToDate.begin(), kUpToDate.end(), [&](const std::string& t) { return title.rfind(t, 0) == 0; });
  });
}

struct Phases {
  Run shown;
  Run hidden;
};

// One drive count: the program and the bare window, shown then hidden.
Phases idle_with(Display* x, GDBusConnection* bus, Watcher& tray, const std::string& self, double seconds,
              const char* label) {
  tray.path.clear();
  const pid_t program = spawn({ULO_DRIVE_PROGRAM}, "/dev/null");
  const pid_t bare = spawn({self, "--bare-window"}, "/dev/null");
  eventually([&] { return find_window(x, DefaultRootWindow(x), "Ulo Drive", true) != 0; });
  eventually([&] { return find_window(x, DefaultRootWindow(x), kBareTitle, true) != 0; });
  // The first sync and the first page loads end before the measure.
  if (!up_to_date(bus, tray)) std::fprintf(stderr, "idle_bench: the tray never read \"Up to date\"\n");
  rest_before("shown", program, bare);
  const Run shown = measure(program, bare, seconds);
  print((std::string(label) + ", window shown").c_str(), shown);
  const bool closed = close_window(x, "Ulo Drive") && close_window(x, kBareTitle);
  if (!closed) std::fprintf(stderr, "idle_bench: a window did not close\n");
  // Closing may bring a last status; the measure starts from rest again.
  if (!up_to_date(bus, tray)) std::fprintf(stderr, "idle_bench: the tray never read \"Up to date\"\n");
  // WebKit frees a page's memory some seconds after it is hidden (a
  // collection with helper threads of its own, once): the measure is of the
  // program resting in the tray, after that.
  std::this_thread::sleep_for(kAfterClose);
  rest_before("closed", program, bare);
  const Run hidden = measure(program, bare, seconds);
  print((std::string(label) + ", window closed to the tray").c_str(), hidden);
  ::kill(bare, SIGTERM);
  ::kill(program, SIGTERM);
  wait_exit(bare);
  wait_exit(program);
  return {shown, hidden};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-window") return bare_window(argc, argv, kBareTitle, true);
  if (!app::testing::under_test_launcher(BUS_RUN)) return 1;
  BenchStage stage;
  fake::Options options;
  options.port = port_of(ULO_API_ORIGIN);
  options.gateway_port = port_of(ULO_GATEWAY_ORIGIN);
  if (!stage.start("idle_bench", options)) return 1;
  auto& service = stage.service;
  const auto& seeded = stage.seeded;
  const char* given = std::getenv("IDLE_BENCH_SECONDS");
  const double seconds = given != nullptr && std::atof(given) > 0 ? std::atof(given) : 120;
  const std::string self = fs::read_symlink("/proc/self/exe");

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "idle_bench: no session bus\n");
    return 1;
  }
  Watcher tray;
  tray.serve(bus);

  service->revoke_access(seeded.team, seeded.account);
  const Phases one = idle_with(stage.x, bus, tray, self, seconds, "1 drive");
  service->grant(seeded.team, seeded.account, "owner");
  for (int i = 3; i <= 10; ++i)
    service->grant(service->add_drive(seeded.organization, "team", "Team " + std::to_string(i)), seeded.account,
                   "owner");
  const Phases ten = idle_with(stage.x, bus, tray, self, seconds, "10 drives");
  const auto compare = [](const char* what, const Run& ten_drives, const Run& one_drive) {
    std::printf("%-40s %9.1f /min   1 drive %9.1f /min   (target 10 drives <= 1 drive) %s\n", what,
                ten_drives.ours.own, one_drive.ours.own, verdict(ten_drives.ours.own <= one_drive.ours.own));
  };
  compare("program's own threads, 10 drives, shown", ten.shown, one.shown);
  compare("program's own threads, 10 drives, closed", ten.hidden, one.hidden);
  return 0;
}
