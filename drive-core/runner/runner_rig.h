// Test rig of the runner tests: the contract service on loopback with the
// standard account, a real drive folder and state store in a temp folder,
// and a Runner over them on the test thread with an auto-advancing manual
// clock (every wait jumps to its deadline or to the next scheduled action).
// Helpers read what the folder, the store's trees and the service hold as
// comparable path listings. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drive/core/time.h"
#include "drive/disk/names.h"
#include "drive/engine/view.h"
#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/testing/static_credentials.h"
#include "drive/store/store.h"
#include "drive/runner/runner.h"
#include "runner_test_access.h"
#include "drive/testing/files.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace drive::runner_testing {

// path -> "dir" for a folder, else the content hash text.
using Listing = std::map<std::string, std::string>;

using drive::testing::read_file;
using drive::testing::write_file;

class RunnerRig {
 public:
  explicit RunnerRig(RunnerMode mode = RunnerMode::Mirror) : mode_(mode) {
    auto started = fake::FakeService::start();
    if (!started) throw std::runtime_error(started.error().to_string());
    service = std::move(*started);
    seeded = service->seed();
    open();
  }

  // Another device of the same account, syncing the same drive through
  // `first`'s service into a folder and store of its own.
  RunnerRig(const RunnerRig& first, const DeviceId& device) : mode_(first.mode_) {
    service = first.service;
    seeded = first.seeded;
    seeded.other_device = seeded.device;
    seeded.device = device;
    seeded.tokens = service->sign_in(seeded.account, device);
    open();
  }

  // A new runner over a new connection to the same store (a restart).
  void restart() {
    runner.reset();
    auto [tx, rx] = wake_channel(clock);
    sender = std::make_unique<WakeSender>(tx);
    auto store = Store::open(store_path, identity);
    if (!store) throw std::runtime_error(store.error().to_string());
    runner = std::make_unique<Runner>(config(), std::move(*store), client(), std::move(rx), cursor, paused,
                                      [this](const NamespaceStatus& s) { published.push_back(s); }, stop, clock);
  }

  RunnerConfig config() const {
    RunnerConfig c;
    c.identity = identity;
    c.store_path = store_path;
    c.folder = folder;
    c.label = "laptop";
    c.kind = "personal";
    c.mode = mode_;
    c.overlays = overlays;
    c.budget = budget;
    return c;
  }

  HttpRemote client() const {
    auto transport = HttpTransport::make();
    if (!transport) throw std::runtime_error(transport.error().to_string());
    return HttpRemote::with_transport(service->address(), std::make_shared<HttpTransport>(std::move(*transport)),
                                     std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token));
  }

  // The current runner's parts, for the tests.
  RunnerTestAccess access() const { return RunnerTestAccess(*runner); }

  // One cycle two seconds after the last.
  Result<std::optional<std::int64_t>> cycle() {
    clock->advance(std::chrono::seconds(2));
    return access().cycle();
  }

  // What the folder watcher does after a local change.
  void touched() { access().handle(Wake::Local); }

  // Cycles until two in a row end up to date with nothing queued.
  void settle(int limit = 40) {
    int quiet = 0;
    for (int i = 0; i < limit && quiet < 2; ++i) {
      auto r = cycle();
      ASSERT_TRUE(r.ok()) << r.error();
      const auto& s = access().status();
      quiet = s.state == SyncState::UpToDate && s.pending == 0 ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, 2) << "the drive did not settle; state " << access().status().state << ", pending "
                        << access().status().pending;
  }

  std::filesystem::path at(const std::string& rel) const { return folder / rel; }

  // The folder as it is on disk (engine temporaries left out).
  Listing disk() const {
    Listing out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::end(it); ++it) {
      const std::string rel = std::filesystem::relative(it->path(), folder).generic_string();
      if (it->path().filename().string().rfind(disk::kTempPrefix, 0) == 0) continue;
      out[rel] = it->is_directory() ? "dir" : ContentHash::of(read_file(it->path())).to_hex();
    }
    return out;
  }

  // One tree of the store, read through a connection of its own.
  Listing tree(Tree t) const {
    Store store = Store::open(store_path, identity).value();
    Snapshot snap = store.snapshot(true).value();
    return listing((*snap.trees)[t]);
  }

  // The service's live tree.
  Listing remote() const {
    const HttpRemote api = client();
    NodeMap nodes;
    std::optional<std::string> token;
    do {
      auto page = api.snapshot(ns, token, 1000);
      if (!page) throw std::runtime_error(page.error().to_string());
      for (const auto& n : page->nodes) {
        if (!n.trashed) nodes.insert_or_assign(n.node.id, n.node);
      }
      token = page->next_page_token;
    } while (token);
    return listing(nodes);
  }

  Listing listing(const NodeMap& nodes) const {
    Listing out;
    const NodeId root = root_of(ns);
    for (const auto& [id, n] : nodes) {
      if (id == root) continue;
      auto path = View::path_in(root, nodes, id);
      if (!path) continue;
      out[*path] = n.kind == NodeKind::Folder ? "dir" : (n.content_hash ? n.content_hash->to_hex() : "none");
    }
    return out;
  }

  // Folder, local tree, synced tree and service hold the same items.
  void expect_agree(const Listing& expected_remote_extra = {}) const {
    const Listing on_disk = disk();
    EXPECT_EQ(tree(Tree::Local), on_disk);
    EXPECT_EQ(tree(Tree::Synced), on_disk);
    Listing service_side = remote();
    for (const auto& [path, v] : expected_remote_extra) {
      EXPECT_EQ(service_side.count(path), 1u) << path;
      service_side.erase(path);
    }
    EXPECT_EQ(service_side, on_disk);
    Store store = Store::open(store_path, identity).value();
    EXPECT_TRUE(store.snapshot(false).value().ops.empty());
  }

  NodeId remote_id(const std::string& path) const {
    const HttpRemote api = client();
    auto page = api.snapshot(ns, std::nullopt, 1000).value();
    NodeMap nodes;
    for (const auto& n : page.nodes) {
      if (!n.trashed) nodes.insert_or_assign(n.node.id, n.node);
    }
    for (const auto& [id, n] : nodes) {
      if (View::path_in(root_of(ns), nodes, id) == path) return id;
    }
    ADD_FAILURE() << "no remote item " << path;
    return NodeId();
  }

  drive::testing::TempDir dir;
  std::shared_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  NamespaceId ns;
  StoreIdentity identity;
  std::filesystem::path folder;
  std::filesystem::path store_path;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(true, now_ms() + 60'000);
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  ChangeCursor cursor = std::make_shared<SharedCursor>();
  std::shared_ptr<Overlays> overlays;
  std::shared_ptr<Budget> budget;
  bool paused = false;
  std::vector<NamespaceStatus> published;
  std::unique_ptr<WakeSender> sender;
  std::unique_ptr<Runner> runner;

 private:
  void open() {
    ns = seeded.personal;
    identity = StoreIdentity{"https://api.example.test", seeded.account, ns};
    folder = dir / "drive";
    std::filesystem::create_directories(folder);
    store_path = dir / "drive.sqlite";
    restart();
  }

  RunnerMode mode_;
};

}  // namespace drive::runner_testing
