// First sync of a drive through the engine: N remote nodes (folders of 100
// files) into an empty local tree. One reconcile queues N downloads and
// folder creations; batches of 256 are claimed and each is completed with
// the outcome an executor would record. Prints time and peak memory per size
// and the growth from 10,000 to 100,000 nodes (within 12x is linear enough).
//
// Each size runs in its own child process so that peak memory is its own.
// No arguments: both sizes. One argument N: that size alone, one line.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "drive/core/transport.h"
#include "drive/engine/sync_engine.h"
#include "drive/remote/http_remote.h"
#include "drive/testing/static_credentials.h"
#include "drive/store/store.h"
#include "drive/testing/temp_dir.h"

namespace {

using namespace drive;

// Answers each request with an offline error. The engine needs a remote to be built, but the run
// never pulls: the remote tree is written straight into the store.
class NoService : public Transport {
 public:
  Result<Response> send(Request) override { return Error::offline("no service"); }
};

// Unwraps a result or ends the process with status 1. In a child run nothing has been printed to
// stdout by then, so the parent's read of the figures fails too.
template <class T>
T need(Result<T> r) {
  if (!r) {
    std::fprintf(stderr, "failed: %s\n", r.error().to_string().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}
void need(Status s) {
  if (!s) {
    std::fprintf(stderr, "failed: %s\n", s.error().to_string().c_str());
    std::exit(1);
  }
}

// On Linux ru_maxrss is in KiB, which the division by 1024 in main relies on. It is a high-water
// mark, so it includes the seeding as well.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int run_size(std::size_t n) {
  drive::testing::TempDir dir;
  NamespaceId ns;
  const NodeId root = root_of(ns);
  StoreIdentity identity{"https://api.example.test", AccountId(), ns};
  Store seed = need(Store::open(dir / "drive.sqlite", identity));
  need(seed.transaction(false, [&](Staged& s) {
    NodeId folder = root;
    for (std::size_t i = 0; i < n; ++i) {
      // Index 0 is a folder, 1 to 100 are its files, 101 is the next folder. For 10,000 nodes that
      // gives 100 folders and 9,900 files; the last folder, at 9,999, stays empty.
      if (i % 101 == 0) {
        NodeState f{NodeId(), root, "folder " + std::to_string(i), NodeKind::Folder, std::nullopt, std::nullopt, 1};
        folder = f.id;
        s.upsert_node(Tree::Remote, f);
        continue;
      }
      NodeState file{NodeId(), folder, "file " + std::to_string(i), NodeKind::File,
                     ContentHash::of(std::to_string(i)), RevisionId(), 1};
      s.upsert_node(Tree::Remote, file);
    }
    s.set_cursor(1);
  }));

  auto remote = HttpRemote::with_transport("http://127.0.0.1:1", std::make_shared<NoService>(),
                                          std::make_shared<drive::testing::StaticCredentials>("t"));
  // The engine has its own connection to the seeded file and sees the nodes once load() has read
  // them.
  DriveEngine engine(need(Store::open(dir / "drive.sqlite", identity)), remote, ns,
                     planner::PlanContext{"bench", "2024-05-01"}, false);
  // The clock starts after seeding, so both times cover load() and reconcile but not the making of
  // the test data.
  const auto start = std::chrono::steady_clock::now();
  need(engine.load());
  // One fixed time serves the reconcile and the claims, so nothing becomes due merely because the
  // run is slow.
  const std::int64_t now = 1'700'000'000'000;
  const std::size_t planned = need(engine.reconcile(now));
  const auto reconciled = std::chrono::steady_clock::now();
  std::size_t completed = 0;
  while (true) {
    auto batch = need(engine.claim_due(now, 256));
    if (batch.empty()) break;
    for (const PendingOp& op : batch) {
      const auto* create = op.payload.get_if<Op::CreateLocal>();
      if (create == nullptr) {
        // The new due time is 3,600,000 after the fixed now, so the claim loop does not get this
        // operation again and can end. It is not counted as completed, which makes the run return
        // 2.
        need(engine.release(op.id, now + 3'600'000, "not a create"));
        continue;
      }
      const NodeState& node = create->node;
      // Relies on the parent folder's completion having reached the view; when no path can be
      // built, the bare name is used.
      auto path = engine.view().child_path(node.parent_id, node.name).value_or(node.name);
      IndexEntry entry;
      entry.path = path;
      entry.id = node.id;
      entry.kind = node.kind;
      entry.size = node.is_file() ? 1 : 0;
      entry.content_hash = node.content_hash;
      // Local and Synced both receive the planned node, so afterwards all three trees hold the
      // same record for it.
      need(engine.complete(op.id, Outcome{}.entry(entry).upsert(Tree::Local, node).upsert(Tree::Synced, node)));
      ++completed;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  // The six fields and their order must match the fscanf in child().
  std::printf("%zu %.1f %.1f %zu %zu %ld\n", n, ms(start, reconciled), ms(start, end), planned, completed, peak_kib());
  return completed == planned ? 0 : 2;
}

struct Figures {
  std::size_t n = 0;
  double reconcile_ms = 0;
  double total_ms = 0;
  std::size_t planned = 0;
  std::size_t completed = 0;
  long peak = 0;
};

// Runs this program again for one size and reads its single line of figures. The quotes keep a
// path with spaces one word for the shell that popen starts.
Figures child(const char* self, std::size_t n) {
  Figures f;
  std::string cmd = std::string("'") + self + "' " + std::to_string(n);
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr || std::fscanf(pipe, "%zu %lf %lf %zu %zu %ld", &f.n, &f.reconcile_ms, &f.total_ms, &f.planned,
                                     &f.completed, &f.peak) != 6) {
    std::fprintf(stderr, "size %zu failed\n", n);
    std::exit(1);
  }
  // pclose waits for the child and gives its exit status, so a run that left planned operations
  // uncompleted (status 2) stops the benchmark here.
  if (pclose(pipe) != 0) std::exit(1);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return run_size(static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)));
  // Resolved here because inside the shell started by popen the same link would name the shell.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::printf("first sync: reconcile, then claim and complete every operation\n");
  std::printf("%10s %14s %12s %10s %12s\n", "nodes", "reconcile ms", "total ms", "ops", "peak MiB");
  Figures small = child(self.c_str(), 10'000);
  Figures large = child(self.c_str(), 100'000);
  for (const Figures& f : {small, large})
    std::printf("%10zu %14.1f %12.1f %10zu %12.1f\n", f.n, f.reconcile_ms, f.total_ms, f.completed,
                static_cast<double>(f.peak) / 1024.0);
  // 100 ms for the small size and 1,200 ms for the large give 12.0, which still passes; 1,210 ms
  // gives 12.1 and is marked. The mark is printed only, and the exit status stays 0.
  const double growth = large.total_ms / small.total_ms;
  std::printf("time growth for 10x nodes: %.1fx (baseline: linear 10x, limit 12x)%s\n", growth,
              growth <= 12.0 ? "" : "  OVER LIMIT");
  std::printf("memory growth for 10x nodes: %.1fx\n", static_cast<double>(large.peak) / static_cast<double>(small.peak));
  return 0;
}
