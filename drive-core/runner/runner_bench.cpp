// Sync benchmark: whole drive runners (runner::spawn, real clock) against the
// contract service in this process on loopback.
//  1. First sync of a tree of random files of mixed sizes up from one
//     folder, then down into an empty folder by a second device.
//  2. Baseline in the same run: rclone copy of the same tree up to and back
//     from `rclone serve webdav` on 127.0.0.1 (skipped when rclone is
//     missing).
//  3. Rename of the tree's top folder: block bytes uploaded (target 0).
//  4. One idle drive: CPU time and requests per endpoint over a window
//     (target: the long poll only).
//
//   runner_bench [--files N] [--mib M] [--idle-seconds S]   (1000, 1024, 60)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drive/testing/bench_drives.h"
#include "drive/testing/files.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace {

using namespace drive;
using bench::client;
using bench::Device;
using bench::Figure;
using bench::FileSizes;
using bench::remote_files;
using bench::secs;
using bench::SteadyClock;
using bench::StatusBox;
using bench::TimePoint;
using std::chrono::seconds;

constexpr const char* kTop = "tree";
constexpr const char* kRenamed = "tree-renamed";
// Upper limit for each of the two first syncs; a sync that takes longer fails the run.
constexpr seconds kSyncLimit{1800};
double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }
// Takes nanoseconds. The CPU columns divide the result by 1e3 once more to get seconds: 2500000000
// gives 2500 ms, printed as 2.50 s.
double ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

// "512 B", "12.3 KiB" or "4.5 MiB".
std::string human(std::uint64_t bytes) {
  char out[32];
  if (bytes < 1024) std::snprintf(out, sizeof out, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1048576) std::snprintf(out, sizeof out, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  else std::snprintf(out, sizeof out, "%.1f MiB", mib(bytes));
  return out;
}

struct Options {
  std::size_t files = 1000;
  std::uint64_t mib = 1024;
  long idle_seconds = 60;
};

// Arguments come strictly in pairs of flag and value, so a flag at the end without a value gives
// nullopt. The value is read before the flag is looked at, and text after the number, zero or a
// negative number is refused.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(argv[++i], &end, 10);
    if (*end != '\0' || v <= 0) return std::nullopt;
    if (arg == "--files") o.files = static_cast<std::size_t>(v);
    else if (arg == "--mib") o.mib = static_cast<std::uint64_t>(v);
    else if (arg == "--idle-seconds") o.idle_seconds = static_cast<long>(v);
    else return std::nullopt;
  }
  // Leaves at least one byte for each file: --mib 1 with --files 2000000 is refused, since 1048576
  // is less than 2000000.
  if (o.mib * 1048576ULL < o.files) return std::nullopt;
  return o;
}

// The requests between two readings per endpoint, "Name n, ..." or "none";
// `own_snapshots` of the bench's own listings are left out.
struct Requests {
  std::string text;
  std::uint64_t total = 0;
};

// Subtracts one reading from the other per endpoint, so `before` must be the older one; the values
// are unsigned. Endpoints without requests appear neither in the text nor in the total.
Requests request_counts(const fake::Counters& before, const fake::Counters& after, std::uint64_t own_snapshots) {
  Requests out;
  for (std::size_t i = 0; i < fake::kEndpointCount; ++i) {
    const auto e = static_cast<fake::Endpoint>(i);
    std::uint64_t n = after.requests_to(e) - before.requests_to(e);
    // The min keeps the unsigned count from wrapping: 3 snapshots with 5 own ones leave 0, and the
    // endpoint is then passed over.
    if (e == fake::Endpoint::Snapshot) n -= std::min(n, own_snapshots);
    if (n == 0) continue;
    out.total += n;
    out.text += (out.text.empty() ? "" : ", ") + std::string(fake::to_string(e)) + " " + std::to_string(n);
  }
  if (out.text.empty()) out.text = "none";
  return out;
}

// Holds one run from the tree on disk to the printed table. Device a is started by drive_up() and
// stays up for the rename and the idle window; device b lives only within drive_down(). Each step
// leaves its figures in members, which summary() prints again at the end.
class Bench {
 public:
  explicit Bench(Options o) : o_(o) {}
  ~Bench() { shutdown(); }

  // The order matters: drive_down() fetches what drive_up() put on the service, baseline() copies
  // the tree under its first name and so comes before rename(), and idle() measures the runner
  // that all of this left running. A failed step ends the run with 1, but a missing baseline does
  // not.
  int run() {
    if (!make()) return 1;
    if (!start_service()) return 1;
    up_ = drive_up();
    if (!up_.ok) return 1;
    down_ = drive_down();
    if (!down_.ok) return 1;
    baseline();
    if (!rename()) return 1;
    idle();
    summary();
    return 0;
  }

 private:
  bool make() {
    a_ = tmp_ / "device-a";
    b_ = tmp_ / "device-b";
    std::filesystem::create_directories(a_);
    std::filesystem::create_directories(b_);
    std::filesystem::create_directories(tmp_ / "state");
    bytes_ = o_.mib * 1048576ULL;
    const auto t0 = SteadyClock::now();
    auto sizes = bench::mixed_sizes(o_.files, bytes_, 0x5eed);
    tree_ = bench::make_tree(a_, kTop, sizes, 0xc0ffee);
    // Later steps compare whole listings with tree_, so a tree with fewer files than asked for
    // ends the run here.
    if (tree_.size() != o_.files) return false;
    // Sorted only now, after make_tree has used the sizes in their first order; the sorting serves
    // the smallest, largest and median below. With 1000 files the median is element 500, the upper
    // of the two middle ones.
    std::sort(sizes.begin(), sizes.end());
    std::printf("tree: %zu files, %.1f MiB, sizes %s .. %s (median %s), written in %.2f s\n", o_.files, mib(bytes_),
                human(sizes.front()).c_str(), human(sizes.back()).c_str(), human(sizes[sizes.size() / 2]).c_str(),
                secs(t0, SteadyClock::now()));
    std::printf("(the tree is in the page cache for every run below)\n");
    return true;
  }

  bool start_service() {
    auto started = fake::FakeService::start();
    if (!started) {
      std::fprintf(stderr, "service: %s\n", started.error().to_string().c_str());
      return false;
    }
    service_ = std::move(*started);
    seeded_ = service_->seed();
    ns_ = seeded_.personal;
    // The second device signs in to the same account under its own device, so both runners sync
    // the one drive ns_ with separate tokens.
    token_b_ = service_->sign_in(seeded_.account, seeded_.other_device).access_token;
    auto api = client(service_->address(), seeded_.tokens.access_token);
    if (!api) {
      std::fprintf(stderr, "client: %s\n", api.error().to_string().c_str());
      return false;
    }
    // The bench's own view of the service, apart from both runners: remote_files lists through it
    // to tell whether an upload or a rename has arrived.
    check_ = std::make_unique<HttpRemote>(std::move(*api));
    return true;
  }

  // Each label gets its own store under state/, outside the synced folders, so the second device
  // starts without anything the first one has recorded.
  bool spawn(Device& d, const std::filesystem::path& folder, const std::string& label, const std::string& token) {
    return d.spawn(bench::DriveSite{service_->address(), StoreIdentity{service_->address(), seeded_.account, ns_},
                                    tmp_ / "state" / (label + ".sqlite"), folder, label, token});
  }

  Figure drive_up() {
    Figure f;
    const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF);
    const TimePoint t0 = SteadyClock::now();
    if (!spawn(a_dev_, a_, "device-a", seeded_.tokens.access_token)) return f;
    // Done means that the service lists exactly the files of tree_, not merely that the runner
    // reports a quiet state.
    auto done = a_dev_.box->wait_done(0, kSyncLimit, [&] { return remote_files(*check_, ns_, own_pages_) == tree_; });
    if (!done) {
      std::fprintf(stderr, "upload did not finish: %s\n", a_dev_.box->describe().c_str());
      return f;
    }
    // The wall time ends at the moment wait_done gives back. The CPU time is that of the whole
    // process, so it holds the service's work and the bench's own listings as well.
    f = Figure{secs(t0, *done), bench::rusage_ns(RUSAGE_SELF) - cpu0, true};
    std::printf("drive up:   %7.2f s  %7.1f MiB/s  (CPU %.2f s, this process with the service)\n", f.seconds,
                mib(bytes_) / f.seconds, ms(f.cpu_ns) / 1e3);
    // Lets the first device settle before the second starts; the figure is already made, so this
    // wait is not in it.
    a_dev_.box->wait_quiet(seconds(2), seconds(60));
    return f;
  }

  Figure drive_down() {
    Figure f;
    const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF);
    const TimePoint t0 = SteadyClock::now();
    if (!spawn(b_dev_, b_, "device-b", token_b_)) return f;
    // Here the folder on disk is listed instead of the service, so the bench adds no requests of
    // its own.
    auto done = b_dev_.box->wait_done(0, kSyncLimit, [&] { return bench::list_files(b_) == tree_; });
    if (!done) {
      std::fprintf(stderr, "download did not finish: %s\n", b_dev_.box->describe().c_str());
      return f;
    }
    f = Figure{secs(t0, *done), bench::rusage_ns(RUSAGE_SELF) - cpu0, true};
    std::printf("drive down: %7.2f s  %7.1f MiB/s  (CPU %.2f s, this process with the service)\n", f.seconds,
                mib(bytes_) / f.seconds, ms(f.cpu_ns) / 1e3);
    // Stopped before the comparison, so that its runner does not write to the folder while it is
    // read, and so that the later steps have only the first device at work.
    b_dev_.stop();
    if (auto diff = bench::first_difference(tree_, a_, b_)) {
      std::fprintf(stderr, "downloaded %s differs from the original\n", diff->c_str());
      // A difference clears ok after the timing was good, which makes run() end with 1.
      f.ok = false;
    } else {
      std::printf("            every downloaded file equals its original\n");
    }
    return f;
  }

  // Copies the same tree from the first device's folder. A direction that did not succeed prints
  // nothing here and shows as "skipped" in the summary; neither ends the run.
  void baseline() {
    bench::Rclone rclone(tmp_.path());
    const bench::RcloneRound round = rclone.round(a_, kTop, tree_);
    rc_up_ = round.up;
    rc_down_ = round.down;
    for (const auto* f : {&rc_up_, &rc_down_}) {
      if (!f->ok) continue;
      std::printf("rclone %s %7.2f s  %7.1f MiB/s  (CPU %.2f s, client and server)\n", f == &rc_up_ ? "up:  " : "down:",
                  f->seconds, mib(bytes_) / f->seconds, ms(f->cpu_ns) / 1e3);
    }
  }

  bool rename() {
    a_dev_.box->wait_quiet(seconds(2), seconds(60));
    // Counters, listing pages and status sequence are all read before the rename, so that the
    // differences below cover the rename alone and not the tail of the first sync.
    const fake::Counters c0 = service_->counters();
    const std::uint64_t pages0 = own_pages_;
    const std::uint64_t seq0 = a_dev_.box->seq();
    const TimePoint t0 = SteadyClock::now();
    std::error_code ec;
    std::filesystem::rename(a_ / kTop, a_ / kRenamed, ec);
    if (ec) {
      std::fprintf(stderr, "rename: %s\n", ec.message().c_str());
      return false;
    }
    // Tells the runner of the change directly. Wake::Local makes it rescan the folder once its
    // debounce has ended, which is why the measured time includes that delay.
    a_dev_.handle->wake(Wake::Local);
    // The same files and sizes with the top folder's name exchanged; the service must list exactly
    // this.
    const FileSizes expected = bench::moved(tree_, kTop, kRenamed);
    auto done =
        a_dev_.box->wait_done(seq0, seconds(600), [&] { return remote_files(*check_, ns_, own_pages_) == expected; });
    if (!done) {
      std::fprintf(stderr, "the rename did not reach the service: %s\n", a_dev_.box->describe().c_str());
      return false;
    }
    const fake::Counters c1 = service_->counters();
    rename_seconds_ = secs(t0, *done);
    rename_bytes_ = c1.block_bytes_received - c0.block_bytes_received;
    // The wait above lists the service again and again through check_. Those pages are taken out
    // of the snapshot count, so the text shows the runner's requests.
    rename_requests_ = request_counts(c0, c1, own_pages_ - pages0).text;
    std::printf("rename of the top folder: %.2f s (at least 1 s of it the local-change debounce), block bytes uploaded %llu "
                "(target 0)\n  requests: %s\n",
                rename_seconds_, static_cast<unsigned long long>(rename_bytes_), rename_requests_.c_str());
    return true;
  }

  // Measures the first device with nothing to do. The readings are nested: counters and thread
  // times are taken outside the two process CPU readings, so the request window is slightly wider
  // than the CPU window.
  void idle() {
    a_dev_.box->wait_quiet(seconds(3), seconds(60));
    const fake::Counters c0 = service_->counters();
    const bench::ThreadTimes t0 = bench::thread_times();
    const std::uint64_t cpu0 = bench::rusage_ns(RUSAGE_SELF);
    const std::uint64_t seq0 = a_dev_.box->seq();
    std::this_thread::sleep_for(seconds(o_.idle_seconds));
    const std::uint64_t cpu1 = bench::rusage_ns(RUSAGE_SELF);
    const bench::ThreadTimes t1 = bench::thread_times();
    const fake::Counters c1 = service_->counters();
    idle_.process_ns = cpu1 - cpu0;
    // Goes by the threads alive at the end of the window and sorts their CPU time and switches
    // into poll, runner or neither.
    for (const auto& [tid, t] : t1) {
      const bench::ThreadCpu d = bench::delta(t0, t1, tid);
      const bool ours = a_dev_.threads.count(tid) != 0;
      bench::ThreadCpu* into = nullptr;
      // A thread known to belong to the first device counts as poll or runner by its name. One
      // that is not known still counts as runner if it has a sync thread's name and is not the
      // second device's. The rest stay out of both sums and show up as service and bench threads.
      if (ours && bench::is_poll_thread(t.name)) into = &idle_.poll;
      else if (ours || (bench::is_sync_thread(t.name) && !b_dev_.threads.count(tid))) into = &idle_.runner;
      if (!into) continue;
      into->ns += d.ns;
      into->switches += d.switches;
    }
    idle_.statuses = a_dev_.box->seq() - seq0;
    // Nothing is left out here, because the bench makes no listings during the window.
    const Requests requests = request_counts(c0, c1, 0);
    idle_.requests = requests.text;
    // True when the long poll accounts for the whole total; a window without any request gives
    // true as well.
    idle_.only_poll = requests.total == c1.requests_to(fake::Endpoint::Wait) - c0.requests_to(fake::Endpoint::Wait);
    // Measured after the last reading, so its own cost is not part of the idle figures.
    const std::uint64_t wake_cost = bench::wakeup_cost_ns();
    // The time of the service and bench threads is what remains: 12 ms for the process with 5 ms
    // runner and 3 ms poll leaves 4 ms. The min holds it at 0 should the per-thread sums exceed
    // the process reading.
    std::printf("idle drive over %ld s: CPU %.1f ms for the process; runner thread %.1f ms in %llu wake-ups, "
                "poll thread %.1f ms in %llu wake-ups; service and bench threads %.1f ms; %llu statuses\n"
                "  requests: %s (target: the long poll only: %s)\n"
                "  (one bare timer wake-up of a thread of this process costs %.2f ms of CPU on this machine)\n",
                o_.idle_seconds, ms(idle_.process_ns), ms(idle_.runner.ns),
                static_cast<unsigned long long>(idle_.runner.switches), ms(idle_.poll.ns),
                static_cast<unsigned long long>(idle_.poll.switches),
                ms(idle_.process_ns - std::min(idle_.process_ns, idle_.runner.ns + idle_.poll.ns)),
                static_cast<unsigned long long>(idle_.statuses), idle_.requests.c_str(), idle_.only_poll ? "yes" : "no",
                ms(wake_cost));
  }

  void summary() const {
    std::printf("\n%-28s %9s %9s %9s\n", "first sync", "wall s", "MiB/s", "CPU s");
    auto row = [this](const char* name, const Figure& f) {
      if (!f.ok) {
        std::printf("%-28s %9s\n", name, "skipped");
        return;
      }
      std::printf("%-28s %9.2f %9.1f %9.2f\n", name, f.seconds, mib(bytes_) / f.seconds, ms(f.cpu_ns) / 1e3);
    };
    row("drive up", up_);
    row("rclone copy up (webdav)", rc_up_);
    row("drive down (second device)", down_);
    row("rclone copy down (webdav)", rc_down_);
    std::printf("CPU: drive = this process (runners and the in-process service, blocks in memory); rclone = client\n"
                "and server processes (the server writes to disk)\n");
    // A ratio needs both baseline figures. Above 1 the drive was slower: 20 s against rclone's 10
    // s prints 2.00x.
    if (rc_up_.ok && rc_down_.ok) {
      std::printf("drive / rclone wall time: up %.2fx, down %.2fx\n", up_.seconds / rc_up_.seconds,
                  down_.seconds / rc_down_.seconds);
    }
    std::printf("rename: %llu block bytes uploaded (target 0)\n", static_cast<unsigned long long>(rename_bytes_));
    std::printf("idle %ld s: runner %.1f ms (%llu wake-ups) + poll %.1f ms (%llu wake-ups) CPU; requests %s\n",
                o_.idle_seconds, ms(idle_.runner.ns), static_cast<unsigned long long>(idle_.runner.switches),
                ms(idle_.poll.ns), static_cast<unsigned long long>(idle_.poll.switches), idle_.requests.c_str());
  }

  // Runners first, then the service (which answers the held long polls so
  // that the detached poll threads see the stop flag), then their end.
  void shutdown() {
    // Called from the destructor, so it also runs after a step that failed early: the service may
    // not exist yet, and the second device has usually been stopped once before.
    b_dev_.stop();
    a_dev_.stop();
    check_.reset();
    if (service_) service_->stop();
    // Waits for the sync threads to end before the service object goes, but at most 3000 times 5
    // ms, about 15 seconds.
    for (int i = 0; i < 3000 && !bench::sync_threads(bench::thread_times()).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    service_.reset();
  }

  struct Idle {
    std::uint64_t process_ns = 0, statuses = 0;
    bench::ThreadCpu runner, poll;
    std::string requests;
    bool only_poll = false;
  };

  Options o_;
  // Declared ahead of the service and the devices, so it is destroyed after them, when nothing of
  // theirs uses the folders and stores in it any more.
  drive::testing::TempDir tmp_;
  std::filesystem::path a_, b_;
  std::uint64_t bytes_ = 0;
  FileSizes tree_;
  std::unique_ptr<fake::FakeService> service_;
  fake::SeededAccount seeded_;
  NamespaceId ns_;
  std::string token_b_;
  std::unique_ptr<HttpRemote> check_;
  // Pages fetched by the bench's own listings over the whole run; rename() uses only the growth
  // since its start.
  std::uint64_t own_pages_ = 0;
  Device a_dev_, b_dev_;
  Figure up_, down_, rc_up_, rc_down_;
  double rename_seconds_ = 0;
  std::uint64_t rename_bytes_ = 0;
  std::string rename_requests_;
  Idle idle_;
};

}  // namespace

int main(int argc, char** argv) {
  // Bad arguments end with 2, apart from the 1 of a step that failed.
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: runner_bench [--files N] [--mib M] [--idle-seconds S]\n");
    return 2;
  }
  Bench bench(*options);
  return bench.run();
}
