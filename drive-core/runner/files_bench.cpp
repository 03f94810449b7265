// Sync benchmark of the cost per file and of idle drives.
//  1. First syncs of many small files (0 to 64 KiB, ten to a folder) up from
//     one device and down into an empty folder by a second, at 2,000 and
//     20,000 files, and 100,000 with --large (or FILES_BENCH_LARGE=1 in the
//     environment, so that `make bench` reaches it): whole runners against
//     the contract service in this process on loopback, each size beside
//     `rclone copy` to `rclone serve webdav` in the same run (up to
//     --rclone-max files, 20,000 by default). Target: the cost per file at
//     the largest size within 1.3 times its cost at 2,000.
//  2. The same first syncs of files of 4 KiB mean (0 to 8 KiB) with the
//     service and each device's client in processes of their own, so that
//     the client's CPU and memory and the service's CPU are counted apart:
//     files a second each way and CPU a file of each side; the memory a
//     file the client holds once synced, and its whole memory then beside
//     that of the same client started again on the synced drive (its
//     steady state). Every size runs --repeats times (3 by default), the
//     sizes taking turns within each round so that a round's sizes share
//     the machine's load; the figures are medians over the rounds, and the
//     growth of the cost a file is the median of the rounds' own ratios.
//     The firm figure is the client's CPU a file (user and system time of
//     its own process, the bench's own checks left out), printed with its
//     user share, which leaves out the kernel's file system work and lock
//     waits (they follow the whole machine's use of the disk); wall time
//     follows the machine's load. Every run's folders stay until the bench
//     ends, so that no run pays for the removal of another's files. Targets: at
//     least 1,000 files a second each way, the cost a file at the largest
//     size within 1.3 times its cost at 2,000, at most 1.0 kB held a file,
//     and at most 1.2 times the steady state.
//  3. Idle drives, 1 and then 10, with the service in a process of its own:
//     wake-ups per minute of this whole process (the context switches of
//     every thread but the bench's own) and its CPU time, measured once the
//     drives' polls share one beat. Target: at most 2 a minute for one
//     drive, no more for ten.
//
//   files_bench [--large] [--sizes N,N,...] [--repeats N] [--rclone-max N] [--idle-seconds S] [--idle-only]
//               [--apart-only]
//   (files_bench --device ... is the bench's own child, see device_main;
//   with FILES_BENCH_HEAPTRACK=<folder> each one runs under heaptrack,
//   leaves its profile there and ends at once once synced, so that the
//   profile's leaks are what it held then)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "drive/testing/bench_drives.h"
#include "drive/runner/loop_tables.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace {

using namespace drive;
using bench::Device;
using bench::DriveSite;
using bench::Figure;
using bench::FileSizes;
using std::chrono::seconds;

constexpr const char* kTop = "tree";
constexpr std::size_t kPerFolder = 10;
constexpr std::uint64_t kLargestFile = 64 * 1024;

double ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

struct Options {
  std::vector<std::size_t> sizes{2000, 20000};
  std::size_t rclone_max = 20000;
  long idle_seconds = 60;
  std::size_t repeats = 3;  // rounds of the section with the service apart
  bool apart_only = false;  // only the section with the service apart
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  const char* large = std::getenv("FILES_BENCH_LARGE");
  bool with_large = large != nullptr && std::string(large) == "1";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--large") {
      with_large = true;
      continue;
    }
    if (arg == "--idle-only") {
      o.sizes.clear();
      continue;
    }
    if (arg == "--apart-only") {
      o.apart_only = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (arg == "--sizes") {
      o.sizes.clear();
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');) {
        const long long n = std::atoll(item.c_str());
        if (n <= 0) return std::nullopt;
        o.sizes.push_back(static_cast<std::size_t>(n));
      }
      if (o.sizes.empty()) return std::nullopt;
      continue;
    }
    char* end = nullptr;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    if (*end != '\0' || v < 0) return std::nullopt;
    if (arg == "--rclone-max") o.rclone_max = static_cast<std::size_t>(v);
    else if (arg == "--repeats" && v > 0) o.repeats = static_cast<std::size_t>(v);
    else if (arg == "--idle-seconds" && v > 0) o.idle_seconds = static_cast<long>(v);
    else return std::nullopt;
  }
  if (with_large && !o.sizes.empty() && std::find(o.sizes.begin(), o.sizes.end(), 100000) == o.sizes.end()) o.sizes.push_back(100000);
  return o;
}

struct SizeRow {
  std::size_t files = 0;
  Figure up, down, rclone_up, rclone_down;
};

// Milliseconds per file of a figure ("-" when it did not run).
std::string per_file(const Figure& f, std::size_t files) {
  if (!f.ok) return "-";
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", f.seconds * 1e3 / static_cast<double>(files));
  return out;
}

std::string rate(const Figure& f, std::size_t files) {
  if (!f.ok) return "-";
  char out[32];
  std::snprintf(out, sizeof out, "%.0f", static_cast<double>(files) / f.seconds);
  return out;
}

// One size: the service, device A up, device B down, then the baseline.
std::optional<SizeRow> run_size(std::size_t files, const Options& o) {
  SizeRow row;
  row.files = files;
  drive::testing::TempDir tmp;
  const auto a = tmp.path() / "device-a";
  const auto b = tmp.path() / "device-b";
  for (const auto& dir : {a, b, tmp.path() / "state"}) std::filesystem::create_directories(dir);
  const auto t0 = bench::SteadyClock::now();
  const FileSizes tree = bench::small_tree(a, kTop, files, kPerFolder, kLargestFile, 0xf11e5 + files);
  if (tree.size() != files) return std::nullopt;
  std::uint64_t bytes = 0;
  for (const auto& [path, size] : tree) bytes += size;
  std::printf("\n%zu files of 0 to 64 KiB in %zu folders (%.1f MiB), written in %.2f s\n", files,
              (files + kPerFolder - 1) / kPerFolder, static_cast<double>(bytes) / 1048576.0,
              bench::secs(t0, bench::SteadyClock::now()));

  auto started = fake::FakeService::start();
  if (!started) {
    std::fprintf(stderr, "service: %s\n", started.error().to_string().c_str());
    return std::nullopt;
  }
  std::unique_ptr<fake::FakeService> service = std::move(*started);
  const fake::SeededAccount seeded = service->seed();
  const NamespaceId ns = seeded.personal;
  const StoreIdentity identity{service->address(), seeded.account, ns};
  auto check = bench::client(service->address(), seeded.tokens.access_token);
  if (!check) return std::nullopt;
  std::uint64_t pages = 0;

  Device up;
  row.up = bench::timed_sync(up, DriveSite{service->address(), identity, tmp.path() / "state" / "a.sqlite", a,
                                           "device-a", seeded.tokens.access_token},
                             [&] { return bench::remote_files(*check, ns, pages) == tree; });
  up.stop();
  if (!row.up.ok) return std::nullopt;
  std::printf("drive up:    %8.2f s  %6s files/s  %s ms a file  (CPU %.2f s, this process with the service)\n",
              row.up.seconds, rate(row.up, files).c_str(), per_file(row.up, files).c_str(), ms(row.up.cpu_ns) / 1e3);

  Device down;
  const std::string token_b = service->sign_in(seeded.account, seeded.other_device).access_token;
  row.down = bench::timed_sync(down, DriveSite{service->address(), identity, tmp.path() / "state" / "b.sqlite", b,
                                               "device-b", token_b},
                               [&] { return bench::list_files(b) == tree; });
  down.stop();
  if (!row.down.ok) return std::nullopt;
  std::printf("drive down:  %8.2f s  %6s files/s  %s ms a file  (CPU %.2f s, this process with the service)\n",
              row.down.seconds, rate(row.down, files).c_str(), per_file(row.down, files).c_str(),
              ms(row.down.cpu_ns) / 1e3);
  if (auto diff = bench::first_difference(tree, a, b)) {
    std::fprintf(stderr, "downloaded %s differs from the original\n", diff->c_str());
    return std::nullopt;
  }
  service->stop();
  service.reset();

  if (files <= o.rclone_max) {
    bench::Rclone rclone(tmp.path());
    const bench::RcloneRound round = rclone.round(a, kTop, tree);
    row.rclone_up = round.up;
    row.rclone_down = round.down;
    for (const auto* f : {&row.rclone_up, &row.rclone_down}) {
      if (!f->ok) continue;
      std::printf("rclone %s %8.2f s  %6s files/s  %s ms a file  (CPU %.2f s, client and server)\n",
                  f == &row.rclone_up ? "up:  " : "down:", f->seconds, rate(*f, files).c_str(),
                  per_file(*f, files).c_str(), ms(f->cpu_ns) / 1e3);
    }
  } else {
    std::printf("rclone baseline skipped above %zu files (--rclone-max)\n", o.rclone_max);
  }
  return row;
}

// The service program's answer line "<label> <value>".
std::optional<std::string> field(const std::string& log, const std::string& label) {
  const auto at = log.find("\n" + label + " ");
  if (at == std::string::npos) return std::nullopt;
  const auto from = at + label.size() + 2;
  return log.substr(from, log.find('\n', from) - from);
}

// The service program, started in a process of its own, and what it
// printed about its seeded account.
struct ServiceProcess {
  bench::ChildProcess child;
  std::string address;
  AccountId account;
  NamespaceId personal;
  std::string token, other_token;

  bool start(const std::filesystem::path& log) {
    if (!child.start({FAKE_SERVICE_PROGRAM}, log) || !bench::wait_for_log(log, "other device access token ", '\n', seconds(15))) {
      std::fprintf(stderr, "the service program did not start: %s\n", drive::testing::read_file(log).c_str());
      return false;
    }
    const std::string text = drive::testing::read_file(log);
    address = text.substr(0, text.find('\n'));
    const auto a = field(text, "account");
    const auto p = field(text, "personal drive");
    const auto t = field(text, "access token");
    const auto o = field(text, "other device access token");
    if (!a || !p || !t || !o) return false;
    auto account_id = AccountId::from_str(*a);
    auto ns = NamespaceId::from_str(*p);
    if (!account_id || !ns) return false;
    account = *account_id;
    personal = *ns;
    token = *t;
    other_token = *o;
    return true;
  }
  std::uint64_t cpu_ns() const { return bench::stat_ns("/proc/" + std::to_string(child.pid())); }
};

// Resident and peak memory of this process, from /proc/self/status.
struct Memory {
  std::uint64_t rss = 0, peak = 0;
};

Memory own_memory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    auto kib = [&line] { return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024; };
    if (bench::starts_with(line, "VmRSS:")) m.rss = kib();
    else if (bench::starts_with(line, "VmHWM:")) m.peak = kib();
  }
  return m;
}

// Live files on the service, counted page by page so that the count keeps
// no more than one page in memory.
std::size_t remote_count(const HttpRemote& api, const NamespaceId& ns) {
  std::size_t n = 0;
  std::optional<std::string> token;
  do {
    auto page = api.snapshot(ns, token, 1000);
    if (!page) return 0;
    for (const auto& node : page->nodes) {
      if (node.node.kind == NodeKind::File && !node.trashed) ++n;
    }
    token = page->next_page_token;
  } while (token);
  return n;
}

std::size_t local_count(const std::filesystem::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    if (it->is_regular_file(ec)) ++n;
  }
  return n;
}

// The client of one device in a process of its own (files_bench --device),
// so that its memory and CPU are its own: it syncs the drive until `files`
// files are on both sides, waits for the runner to fall quiet and prints
//   "synced <seconds> cpu <ns> user <ns> rss <bytes> peak <bytes> start <bytes>".
// On an already synced drive the same run measures the steady state.
int device_main(int argc, char** argv) {
  if (argc != 11) return 2;
  const std::string way = argv[2];
  auto account = AccountId::from_str(argv[4]);
  auto ns = NamespaceId::from_str(argv[5]);
  if (!account || !ns || (way != "up" && way != "down")) return 2;
  const std::string address = argv[3];
  const DriveSite site{address, StoreIdentity{address, *account, *ns}, argv[7], argv[8], argv[9], argv[6]};
  const auto files = static_cast<std::size_t>(std::atoll(argv[10]));
  auto check = bench::client(address, site.token);
  if (!check) return 1;
  const Memory start = own_memory();
  Device device;
  // This thread only waits and runs the bench's checks (a walk of the
  // whole folder or listing): its time is not the client's.
  const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF) - bench::rusage_ns(RUSAGE_THREAD);
  const std::uint64_t user0 = bench::rusage_user_ns(RUSAGE_SELF) - bench::rusage_user_ns(RUSAGE_THREAD);
  const auto t0 = bench::SteadyClock::now();
  if (!device.spawn(site)) return 1;
  auto at = device.box->wait_done(0, bench::kSyncLimit, [&] {
    return (way == "up" ? remote_count(*check, *ns) : local_count(site.folder)) == files;
  });
  if (!at) {
    std::fprintf(stderr, "%s did not finish: %s\n", site.label.c_str(), device.box->describe().c_str());
    return 1;
  }
  const std::uint64_t cpu = bench::rusage_ns(RUSAGE_SELF) - bench::rusage_ns(RUSAGE_THREAD) - cpu0;
  const std::uint64_t user = bench::rusage_user_ns(RUSAGE_SELF) - bench::rusage_user_ns(RUSAGE_THREAD) - user0;
  device.box->wait_quiet(seconds(3), seconds(60));
  const Memory held = own_memory();
  std::printf("synced %.6f cpu %llu user %llu rss %llu peak %llu start %llu\n", bench::secs(t0, *at),
              static_cast<unsigned long long>(cpu), static_cast<unsigned long long>(user), static_cast<unsigned long long>(held.rss),
              static_cast<unsigned long long>(held.peak), static_cast<unsigned long long>(start.rss));
  // Under heaptrack, what is still allocated now is its "leaked" list.
  if (std::getenv("FILES_BENCH_HEAPTRACK") != nullptr) std::_Exit(0);
  device.stop();
  return 0;
}

// What a device run in its own process reported.
struct DeviceRun {
  Figure sync;
  std::uint64_t user_ns = 0;  // the user-space share of sync.cpu_ns
  Memory held;
  std::uint64_t start_rss = 0;
};

std::optional<DeviceRun> run_device(const std::string& way, const std::string& address, const AccountId& account,
                                    const NamespaceId& ns, const std::string& token, const std::filesystem::path& store,
                                    const std::filesystem::path& folder, const std::string& label, std::size_t files,
                                    const std::filesystem::path& log) {
  bench::ChildProcess child;
  std::vector<std::string> argv{"/proc/self/exe", "--device", way, address, account.to_string(), ns.to_string(), token,
                    store.string(), folder.string(), label, std::to_string(files)};
  if (const char* wrap = std::getenv("FILES_BENCH_HEAPTRACK")) {
    argv[0] = "/proc/" + std::to_string(::getpid()) + "/exe";
    argv.insert(argv.begin(), {"/usr/bin/heaptrack", "-o", std::string(wrap) + "/" + label});
  }
  if (!child.start(argv, log)) {
    return std::nullopt;
  }
  const int rc = child.wait(bench::kSyncLimit + seconds(120));
  const std::string text = drive::testing::read_file(log);
  double secs = 0;
  unsigned long long cpu = 0, user = 0, rss = 0, peak = 0, start = 0;
  const auto at = text.find("synced ");
  if (rc != 0 || at == std::string::npos ||
      std::sscanf(text.c_str() + at, "synced %lf cpu %llu user %llu rss %llu peak %llu start %llu", &secs, &cpu, &user,
                  &rss, &peak, &start) != 6) {
    std::fprintf(stderr, "%s (%d): %s\n", label.c_str(), rc, text.c_str());
    return std::nullopt;
  }
  return DeviceRun{Figure{secs, cpu, true}, user, Memory{rss, peak}, start};
}

struct ApartRow {
  std::size_t files = 0;
  DeviceRun up, down;
  std::optional<DeviceRun> up_steady, down_steady;  // the first round only
  std::uint64_t service_up_ns = 0, service_down_ns = 0;
};

constexpr std::uint64_t kApartLargest = 8 * 1024;  // 4 KiB mean
constexpr double kMiB = 1048576.0;

// Folders kept until the bench ends (see the top of the file).
using KeptFolders = std::vector<std::unique_ptr<drive::testing::TempDir>>;

// One round of one size; with `steady`, each device also runs again on its
// synced drive for the memory figures.
std::optional<ApartRow> run_apart(std::size_t files, bool steady, KeptFolders& kept) {
  ApartRow row;
  row.files = files;
  const drive::testing::TempDir& tmp = *kept.emplace_back(std::make_unique<drive::testing::TempDir>());
  const auto a = tmp.path() / "device-a";
  const auto b = tmp.path() / "device-b";
  for (const auto& dir : {a, b}) std::filesystem::create_directories(dir);
  const FileSizes tree = bench::small_tree(a, kTop, files, kPerFolder, kApartLargest, 0x4b1e5 + files);
  if (tree.size() != files) return std::nullopt;
  ServiceProcess service;
  if (!service.start(tmp.path() / "service.log")) return std::nullopt;
  auto check = bench::client(service.address, service.token);
  if (!check) return std::nullopt;
  std::uint64_t pages = 0;
  auto device = [&](const std::string& way, const std::string& token, const std::filesystem::path& store,
                    const std::filesystem::path& folder, const std::string& label) {
    return run_device(way, service.address, service.account, service.personal, token, store, folder, label, files,
                      tmp.path() / (label + ".log"));
  };

  std::uint64_t s0 = service.cpu_ns();
  auto up = device("up", service.token, tmp.path() / "a.sqlite", a, "device-a");
  row.service_up_ns = service.cpu_ns() - s0;
  if (!up || bench::remote_files(*check, service.personal, pages) != tree) return std::nullopt;
  row.up = *up;

  s0 = service.cpu_ns();
  auto down = device("down", service.other_token, tmp.path() / "b.sqlite", b, "device-b");
  row.service_down_ns = service.cpu_ns() - s0;
  if (!down) return std::nullopt;
  row.down = *down;
  if (auto diff = bench::first_difference(tree, a, b)) {
    std::fprintf(stderr, "downloaded %s differs from the original\n", diff->c_str());
    return std::nullopt;
  }
  if (steady) {
    // Each device again on its synced drive: what the client needs once
    // there is nothing to do.
    row.up_steady = device("up", service.token, tmp.path() / "a.sqlite", a, "device-a-again");
    row.down_steady = device("down", service.other_token, tmp.path() / "b.sqlite", b, "device-b-again");
    if (!row.up_steady || !row.down_steady) return std::nullopt;
  }

  const double n = static_cast<double>(files);
  for (const auto& [label, run, again, service_ns] :
       {std::tuple{"up:  ", &row.up, &row.up_steady, row.service_up_ns},
        std::tuple{"down:", &row.down, &row.down_steady, row.service_down_ns}}) {
    const Figure& f = run->sync;
    std::printf("%zu files of 4 KiB mean, %s %7.2f s  %6s files/s  CPU a file: client %.3f ms (user %.3f ms), "
                "service %.3f ms\n",
                files, label, f.seconds, rate(f, files).c_str(), ms(f.cpu_ns) / n, ms(run->user_ns) / n,
                ms(service_ns) / n);
    if (!*again) continue;
    const DeviceRun& steady_run = **again;
    const double held = static_cast<double>(run->held.rss - std::min(run->held.rss, run->start_rss));
    std::printf("  memory: %.2f kB a file held after the first sync (target 1.0 kB at most; anchor 1.0–1.5 kB), "
                "%.1f MiB resident, %.1f MiB at peak, %.1f MiB at start; %.1f MiB once synced (%.2fx, target 1.2x "
                "at most)\n",
                held / n / 1000.0, static_cast<double>(run->held.rss) / kMiB, static_cast<double>(run->held.peak) / kMiB,
                static_cast<double>(run->start_rss) / kMiB, static_cast<double>(steady_run.held.rss) / kMiB,
                static_cast<double>(run->held.rss) / static_cast<double>(std::max<std::uint64_t>(1, steady_run.held.rss)));
  }
  return row;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Median, with the spread of the rounds beside it when there are several.
// `digits` after the point, and `unit` after each figure.
std::string spread(const std::vector<double>& v, int digits, const char* unit = "") {
  auto one = [digits, unit](double x) {
    char out[48];
    std::snprintf(out, sizeof out, "%.*f%s", digits, x, unit);
    return std::string(out);
  };
  std::string out = one(median(v));
  if (v.size() > 1) {
    out += " (" + one(*std::min_element(v.begin(), v.end())) + "–" + one(*std::max_element(v.begin(), v.end())) + ")";
  }
  return out;
}

// The section's summary: rounds[r][k] is round r of size k, each round
// holding every size.
void summarize_apart(const std::vector<std::vector<ApartRow>>& rounds) {
  if (rounds.empty()) return;
  const std::size_t sizes = rounds.front().size();
  std::printf("\n4 KiB mean, medians of %zu round%s%s; client CPU is the client process's user+system time, the firm "
              "figure, its user time the code's own share without the kernel's file system work and lock waits; wall time "
              "follows the machine's load:\n",
              rounds.size(), rounds.size() == 1 ? "" : "s", rounds.size() == 1 ? "" : " (lowest–highest)");
  using Pick = double (*)(const ApartRow&, bool);
  const Pick wall = [](const ApartRow& r, bool up) { return (up ? r.up : r.down).sync.seconds * 1e3 / static_cast<double>(r.files); };
  const Pick cpu = [](const ApartRow& r, bool up) { return ms((up ? r.up : r.down).sync.cpu_ns) / static_cast<double>(r.files); };
  const Pick user = [](const ApartRow& r, bool up) { return ms((up ? r.up : r.down).user_ns) / static_cast<double>(r.files); };
  const Pick service = [](const ApartRow& r, bool up) { return ms(up ? r.service_up_ns : r.service_down_ns) / static_cast<double>(r.files); };
  const Pick files_per_s = [](const ApartRow& r, bool up) { return static_cast<double>(r.files) / (up ? r.up : r.down).sync.seconds; };
  auto column = [&](std::size_t k, bool up, Pick pick) {
    std::vector<double> v;
    for (const auto& round : rounds) v.push_back(pick(round[k], up));
    return v;
  };
  for (const bool up : {true, false}) {
    for (std::size_t k = 0; k < sizes; ++k) {
      const std::size_t files = rounds.front()[k].files;
      std::printf("  %-4s %7zu files: %s files/s (target 1000 at least); a file: wall %s ms, client CPU %s ms "
                  "(user %s ms), service CPU %s ms\n",
                  up ? "up" : "down", files, spread(column(k, up, files_per_s), 0).c_str(),
                  spread(column(k, up, wall), 3).c_str(), spread(column(k, up, cpu), 3).c_str(),
                  spread(column(k, up, user), 3).c_str(), spread(column(k, up, service), 3).c_str());
    }
  }
  if (sizes < 2) return;
  const std::size_t first = rounds.front().front().files;
  const std::size_t last = rounds.front().back().files;
  for (const bool up : {true, false}) {
    std::vector<double> cpu_ratio, user_ratio, wall_ratio;
    for (const auto& round : rounds) {
      cpu_ratio.push_back(cpu(round.back(), up) / cpu(round.front(), up));
      user_ratio.push_back(user(round.back(), up) / user(round.front(), up));
      wall_ratio.push_back(wall(round.back(), up) / wall(round.front(), up));
    }
    std::printf("  %-4s cost a file at %zu over %zu files: client CPU %s (user %s), wall %s (target 1.3x at most)\n",
                up ? "up" : "down", last, first, spread(cpu_ratio, 2, "x").c_str(), spread(user_ratio, 2, "x").c_str(),
                spread(wall_ratio, 2, "x").c_str());
  }
}

struct IdleFigure {
  std::size_t drives = 0;
  double wakes_per_minute = 0;
  double cpu_ms = 0;
  bool ok = false;
};

// Context switches of every thread of this process but the calling one.
std::uint64_t process_wakes(const bench::ThreadTimes& times, pid_t self) {
  std::uint64_t n = 0;
  for (const auto& [tid, t] : times) {
    if (tid != self) n += t.switches;
  }
  return n;
}

IdleFigure idle_drives(std::size_t drives, long window_s) {
  IdleFigure out;
  out.drives = drives;
  drive::testing::TempDir tmp;
  ServiceProcess service;
  if (!service.start(tmp.path() / "service.log")) return out;
  const std::string& address = service.address;
  const AccountId* account_id = &service.account;
  const NamespaceId* ns = &service.personal;
  const std::string* token = &service.token;

  // Every drive's long poll is held on one shared poller, as the desktop
  // application holds them.
  std::shared_ptr<runner::PollHub> hub;
  std::vector<std::unique_ptr<Device>> devices;
  for (std::size_t i = 0; i < drives; ++i) {
    const std::string label = "idle-" + std::to_string(i);
    const auto folder = tmp.path() / label;
    std::filesystem::create_directories(folder);
    auto d = std::make_unique<Device>();
    const DriveSite site{address, StoreIdentity{address, *account_id, *ns}, tmp.path() / (label + ".sqlite"), folder,
                         label, *token};
    if (!d->spawn(site, &hub)) return out;
    devices.push_back(std::move(d));
  }
  for (auto& d : devices) {
    if (!d->box->wait_done(0, seconds(120), [] { return true; })) {
      std::fprintf(stderr, "an idle drive did not settle: %s\n", d->box->describe().c_str());
      return out;
    }
  }
  for (auto& d : devices) d->box->wait_quiet(seconds(3), seconds(60));
  // The drives' first polls went out as each one started, and the service
  // began each hold when its own start-up work let it; their first answers
  // set them on one common beat. The figure is that of the drives once they
  // are on it, as an idle desktop is from its second minute.
  std::this_thread::sleep_for(seconds(runner::kPollSeconds) + seconds(5));

  const pid_t self = static_cast<pid_t>(::gettid());
  const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF);
  const bench::ThreadTimes times0 = bench::thread_times();
  const std::uint64_t wakes0 = process_wakes(times0, self);
  std::this_thread::sleep_for(seconds(window_s));
  const bench::ThreadTimes times1 = bench::thread_times();
  const std::uint64_t wakes1 = process_wakes(times1, self);
  // Which threads woke, so that a figure over the target names its cause.
  std::map<std::string, std::uint64_t> by_name;
  for (const auto& [tid, t] : times1) {
    const bench::ThreadCpu d = bench::delta(times0, times1, tid);
    if (tid != self && d.switches > 0) by_name[t.name] += d.switches;
  }
  const std::uint64_t cpu1 = bench::rusage_ns(RUSAGE_SELF);
  out.wakes_per_minute = static_cast<double>(wakes1 - std::min(wakes1, wakes0)) * 60.0 / static_cast<double>(window_s);
  out.cpu_ms = ms(cpu1 - cpu0);
  out.ok = true;
  std::printf("%zu idle drive%s over %ld s: %.1f wake-ups a minute for the whole process, CPU %.1f ms\n", drives,
              drives == 1 ? "" : "s", window_s, out.wakes_per_minute, out.cpu_ms);
  for (const auto& [name, n] : by_name) std::printf("  %-16s %llu wake-ups\n", name.c_str(), static_cast<unsigned long long>(n));
  // The runners end first; the service's end then answers their held polls.
  for (auto& d : devices) d->stop();
  service.child.kill();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come, also into a log
  if (argc > 1 && std::string(argv[1]) == "--device") return device_main(argc, argv);
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: files_bench [--large] [--sizes N,N,...] [--repeats N] [--rclone-max N] [--idle-seconds S] "
                 "[--idle-only] [--apart-only]\n");
    return 2;
  }
  std::vector<SizeRow> rows;
  for (std::size_t files : options->apart_only ? std::vector<std::size_t>{} : options->sizes) {
    auto row = run_size(files, *options);
    if (!row) return 1;
    rows.push_back(*row);
  }
  std::printf("\n%-9s %10s %10s %10s %10s   (ms a file; files/s)\n", "files", "drive up", "drive down", "rclone up",
              "rclone down");
  for (const SizeRow& r : rows) {
    std::printf("%-9zu %10s %10s %10s %10s   (%s up, %s down)\n", r.files, per_file(r.up, r.files).c_str(),
                per_file(r.down, r.files).c_str(), per_file(r.rclone_up, r.files).c_str(),
                per_file(r.rclone_down, r.files).c_str(), rate(r.up, r.files).c_str(), rate(r.down, r.files).c_str());
  }
  if (rows.size() > 1) {
    const SizeRow& first = rows.front();
    const SizeRow& last = rows.back();
    auto cost = [](const Figure& f, std::size_t n) { return f.seconds / static_cast<double>(n); };
    std::printf("cost a file at %zu over %zu files: up %.2fx, down %.2fx (target 1.3x at most)\n", last.files,
                first.files, cost(last.up, last.files) / cost(first.up, first.files),
                cost(last.down, last.files) / cost(first.down, first.files));
  }

  if (!options->sizes.empty()) {
    std::printf("\nthe service in a process of its own; %zu files a folder, %zu folders a group:\n", kPerFolder,
                bench::kFoldersPerGroup);
  }
  KeptFolders kept;
  std::vector<std::vector<ApartRow>> rounds;
  for (std::size_t r = 0; r < options->repeats && !options->sizes.empty(); ++r) {
    std::printf("round %zu of %zu\n", r + 1, options->repeats);
    auto& round = rounds.emplace_back();
    for (std::size_t files : options->sizes) {
      auto row = run_apart(files, r == 0, kept);
      if (!row) return 1;
      round.push_back(*row);
    }
  }
  summarize_apart(rounds);
  kept.clear();

  if (options->apart_only) return 0;
  std::printf("\n");
  const IdleFigure one = idle_drives(1, options->idle_seconds);
  const IdleFigure ten = idle_drives(10, options->idle_seconds);
  if (!one.ok || !ten.ok) return 1;
  std::printf("idle: %.1f wake-ups a minute with 1 drive (target 2 at most), %.1f with 10 (target: no more than "
              "with 1); CPU %.1f ms and %.1f ms over %ld s\n",
              one.wakes_per_minute, ten.wakes_per_minute, one.cpu_ms, ten.cpu_ms, options->idle_seconds);
  return 0;
}
