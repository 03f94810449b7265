// What the sync benchmarks share: a client of a service address, the
// service's live files as a listing, one device's running drive, and the
// rclone baseline (copy up to and back from `rclone serve webdav` on
// 127.0.0.1). For programs that link the runner and the HTTP client. Bench
// thread only; failures are reported on stderr and as empty or not-ok
// results.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/runner/poll_hub.h"
#include "drive/runner/runner.h"
#include "drive/runner/watch_link.h"
#include "drive/store/store.h"
#include "drive/testing/bench_cpu.h"
#include "drive/testing/bench_process.h"
#include "drive/testing/bench_status.h"
#include "drive/testing/bench_tree.h"
#include "drive/testing/files.h"
#include "drive/testing/static_credentials.h"

namespace drive::bench {

inline constexpr std::chrono::seconds kSyncLimit{3600};

inline double secs(TimePoint a, TimePoint b) { return std::chrono::duration<double>(b - a).count(); }

inline Result<HttpRemote> client(const std::string& address, const std::string& token) {
  DRIVE_ASSIGN(HttpTransport transport, HttpTransport::make());
  return HttpRemote::with_transport(address, std::make_shared<HttpTransport>(std::move(transport)),
                                   std::make_shared<drive::testing::StaticCredentials>(token));
}

// The service's live files (path -> size); `pages` counts the requests.
inline FileSizes remote_files(const HttpRemote& api, const NamespaceId& ns, std::uint64_t& pages) {
  std::map<NodeId, RemoteNode> nodes;
  std::optional<std::string> token;
  do {
    ++pages;
    auto page = api.snapshot(ns, token, 1000);
    if (!page) return {};
    for (auto& n : page->nodes) {
      if (!n.trashed) nodes.insert_or_assign(n.node.id, n);
    }
    token = page->next_page_token;
  } while (token);
  FileSizes out;
  const NodeId root = root_of(ns);
  for (const auto& [id, n] : nodes) {
    if (n.node.kind != NodeKind::File) continue;
    std::string path = n.node.name;
    std::optional<NodeId> parent = n.node.parent_id;
    for (int depth = 0; parent && *parent != root && depth < 64; ++depth) {
      const auto up = nodes.find(*parent);
      if (up == nodes.end()) break;
      path = up->second.node.name + "/" + path;
      parent = up->second.node.parent_id;
    }
    if (parent && *parent == root) out[path] = static_cast<std::uint64_t>(n.size.value_or(0));
  }
  return out;
}

// A timed run: wall seconds and CPU.
struct Figure {
  double seconds = 0;
  std::uint64_t cpu_ns = 0;
  bool ok = false;
};

// Where a device's drive lives and whom it signs in as.
struct DriveSite {
  std::string address;
  StoreIdentity identity;
  std::filesystem::path store_path;
  std::filesystem::path folder;
  std::string label;
  std::string token;
  // Shared with the drive folder's change watcher, when one is attached.
  std::shared_ptr<WatchLink> watch = nullptr;
};

// One device's running drive.
struct Device {
  std::shared_ptr<StatusBox> box = std::make_shared<StatusBox>();
  std::optional<RunnerHandle> handle;
  std::set<pid_t> threads;  // its runner and poll threads

  // With `hub`, the drive's long poll is held there (made from this drive's
  // client when empty) instead of on a poll thread of its own.
  bool spawn(const DriveSite& site, std::shared_ptr<runner::PollHub>* hub = nullptr) {
    RunnerConfig c;
    c.identity = site.identity;
    c.store_path = site.store_path;
    c.folder = site.folder;
    c.label = site.label;
    c.kind = "personal";
    c.watch = site.watch;
    auto store = Store::open(c.store_path, site.identity);
    auto api = client(site.address, site.token);
    if (!store || !api) {
      std::fprintf(stderr, "%s\n", (store ? api.error() : store.error()).to_string().c_str());
      return false;
    }
    std::size_t own_threads = 2;
    if (hub != nullptr) {
      if (*hub == nullptr) *hub = runner::PollHub::start(*api);
      c.poll_hub = *hub;
      own_threads = 1;
    }
    const std::set<pid_t> before = sync_threads(thread_times());
    auto sink = box;
    auto spawned = runner::spawn(std::move(c), std::move(*store), std::move(*api),
                                 [sink](const NamespaceStatus& s) { sink->publish(s); }, false);
    if (!spawned) {
      std::fprintf(stderr, "spawn: %s\n", spawned.error().to_string().c_str());
      return false;
    }
    handle.emplace(std::move(*spawned));
    // The threads name themselves once running.
    for (int i = 0; i < 400 && threads.size() < own_threads; ++i) {
      for (pid_t tid : sync_threads(thread_times())) {
        if (!before.count(tid)) threads.insert(tid);
      }
      if (threads.size() < own_threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void stop() {
    if (handle) (void)std::move(*handle).stop();
    handle.reset();
  }
};

// Spawns `device` on `site` and waits until it is up to date and `done`
// holds: the time it took and the CPU of this whole process meanwhile.
inline Figure timed_sync(Device& device, const DriveSite& site, const std::function<bool()>& done) {
  Figure f;
  const std::uint64_t cpu0 = rusage_ns(RUSAGE_SELF);
  const TimePoint t0 = SteadyClock::now();
  if (!device.spawn(site)) return f;
  auto at = device.box->wait_done(0, kSyncLimit, done);
  if (!at) {
    std::fprintf(stderr, "%s did not finish: %s\n", site.label.c_str(), device.box->describe().c_str());
    return f;
  }
  return Figure{secs(t0, *at), rusage_ns(RUSAGE_SELF) - cpu0, true};
}

// The baseline: `rclone copy` of `root`/`top` up to `rclone serve webdav`
// and back into an empty folder, both checked against `tree`; CPU is the
// client's plus the server's. Not ok (with a line on stdout) without rclone.
struct RcloneRound {
  Figure up, down;
};

class Rclone {
 public:
  explicit Rclone(std::filesystem::path work) : work_(std::move(work)) {}

  RcloneRound round(const std::filesystem::path& root, const std::string& top, const FileSizes& tree) {
    RcloneRound out;
    const auto rclone = find_program("rclone");
    if (!rclone) {
      std::printf("rclone baseline skipped: rclone is not installed\n");
      return out;
    }
    const auto served = work_ / "rclone-served";
    const auto back = work_ / "rclone-down";
    std::filesystem::create_directories(served);
    std::filesystem::create_directories(back);
    { std::ofstream(work_ / "rclone.conf").flush(); }  // empty: no remotes, no secrets
    ChildProcess server;
    if (!server.start({rclone->string(), "--config", (work_ / "rclone.conf").string(), "serve", "webdav",
                       served.string(), "--addr", "127.0.0.1:0"},
                      work_ / "rclone-serve.log")) {
      std::printf("rclone baseline skipped: the server did not start\n");
      return out;
    }
    server_pid_ = server.pid();
    const auto port = wait_for_log(work_ / "rclone-serve.log", "http://127.0.0.1:", '/', std::chrono::seconds(15));
    if (!port) {
      std::printf("rclone baseline skipped: the server did not start: %s\n",
                  drive::testing::read_file(work_ / "rclone-serve.log").c_str());
      server_pid_ = -1;
      return out;
    }
    const std::string remote = ":webdav,url='http://127.0.0.1:" + *port + "/':" + top;
    out.up = copy(*rclone, (root / top).string(), remote, "rclone-up.log");
    if (out.up.ok && list_files(served) != tree) {
      std::fprintf(stderr, "rclone up: the served folder differs from the tree\n");
      out.up.ok = false;
    }
    if (out.up.ok) {
      out.down = copy(*rclone, remote, (back / top).string(), "rclone-down.log");
      if (out.down.ok && list_files(back) != tree) {
        std::fprintf(stderr, "rclone down: the copy differs from the tree\n");
        out.down.ok = false;
      }
    }
    server_pid_ = -1;
    server.kill();
    std::error_code ec;
    std::filesystem::remove_all(served, ec);
    std::filesystem::remove_all(back, ec);
    return out;
  }

 private:
  // One rclone copy; its wall time and CPU (client, plus the server's share
  // from its /proc figures).
  Figure copy(const std::filesystem::path& rclone, const std::string& from, const std::string& to,
              const std::string& log) {
    Figure f;
    ChildProcess run;
    const std::uint64_t cpu0 = rusage_ns(RUSAGE_CHILDREN) + server_cpu_ns();
    const TimePoint t0 = SteadyClock::now();
    if (!run.start({rclone.string(), "--config", (work_ / "rclone.conf").string(), "-q", "copy", from, to},
                   work_ / log)) {
      return f;
    }
    const int rc = run.wait(kSyncLimit);
    f.seconds = secs(t0, SteadyClock::now());
    f.cpu_ns = rusage_ns(RUSAGE_CHILDREN) + server_cpu_ns() - cpu0;
    f.ok = rc == 0;
    if (!f.ok) std::fprintf(stderr, "rclone copy failed (%d): %s\n", rc, drive::testing::read_file(work_ / log).c_str());
    return f;
  }

  // Utime plus stime of the running server, from /proc/<pid>/stat.
  std::uint64_t server_cpu_ns() const {
    if (server_pid_ <= 0) return 0;
    return stat_ns(std::filesystem::path("/proc") / std::to_string(server_pid_));
  }

  std::filesystem::path work_;
  pid_t server_pid_ = -1;
};

}  // namespace drive::bench
