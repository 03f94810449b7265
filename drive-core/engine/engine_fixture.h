// Test support of the engine tests: a drive store in a temp folder reached
// through a store that can interfere with a commit (a second connection
// commits first, or the commit fails), a remote that forwards to the real
// client and can fail or reshape chosen calls, the contract service on
// loopback, and small record builders. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "drive/core/http_error.h"
#include "drive/engine/sync_engine.h"
#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/testing/static_credentials.h"
#include "drive/store/store.h"
#include "drive/testing/forwarding_remote.h"
#include "drive/testing/must.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace drive::engine_testing {

using drive::testing::must;

// The real store; `before_commit`, when set, runs first and may refuse the
// commit with an error of its own.
class HookedStore {
 public:
  explicit HookedStore(Store store) : inner_(std::move(store)) {}

  std::function<std::optional<Error>()> before_commit;
  int commits = 0;

  Store& inner() { return inner_; }

  Result<Snapshot> snapshot(bool full, bool with_queue = true) {
    ++(with_queue ? queue_reads : queueless_reads);
    return inner_.snapshot(full, with_queue);
  }
  int queue_reads = 0;
  int queueless_reads = 0;
  Status commit(WriteSet writes) {
    if (before_commit) {
      if (auto refused = before_commit()) return *refused;
    }
    ++commits;
    return inner_.commit(std::move(writes));
  }

 private:
  Store inner_;
};

// What SteeredRemote does to chosen calls (numbered from 0 per endpoint).
struct Steering {
  int changes_calls = 0;
  int snapshot_calls = 0;
  int node_calls = 0;
  int children_calls = 0;
  std::map<int, Error> fail_changes;
  std::map<int, Error> fail_snapshot;
  std::map<int, Error> fail_children;
  std::function<void(int, SnapshotPage&)> on_snapshot;
  std::function<void(int, ChangePage&)> on_changes;
  std::function<void(int, ChildrenPage&)> on_children;
};

// The real client, with the steering applied.
class SteeredRemote : public testing::ForwardingRemote<> {
 public:
  SteeredRemote(HttpRemote inner, std::shared_ptr<Steering> steer)
      : ForwardingRemote(std::move(inner)), steer_(std::move(steer)) {}

  Result<SnapshotPage> snapshot(const NamespaceId& ns, const std::optional<std::string>& token, std::uint32_t limit) const {
    const int n = steer_->snapshot_calls++;
    if (auto it = steer_->fail_snapshot.find(n); it != steer_->fail_snapshot.end()) return it->second;
    auto page = inner().snapshot(ns, token, limit);
    if (page && steer_->on_snapshot) steer_->on_snapshot(n, *page);
    return page;
  }
  Result<ChildrenPage> list_children(const NamespaceId& ns, const NodeId& folder, const std::optional<std::string>& token,
                                     std::uint32_t limit) const {
    const int n = steer_->children_calls++;
    if (auto it = steer_->fail_children.find(n); it != steer_->fail_children.end()) return it->second;
    auto page = inner().list_children(ns, folder, token, limit);
    if (page && steer_->on_children) steer_->on_children(n, *page);
    return page;
  }
  Result<RemoteNode> get_node(const NamespaceId& ns, const NodeId& node) const {
    ++steer_->node_calls;
    return inner().get_node(ns, node);
  }
  Result<ChangePage> list_changes(const NamespaceId& ns, std::int64_t cursor, std::uint32_t limit) const {
    const int n = steer_->changes_calls++;
    if (auto it = steer_->fail_changes.find(n); it != steer_->fail_changes.end()) return it->second;
    auto page = inner().list_changes(ns, cursor, limit);
    if (page && steer_->on_changes) steer_->on_changes(n, *page);
    return page;
  }

 private:
  std::shared_ptr<Steering> steer_;
};

static_assert(RemoteApi<SteeredRemote>);
static_assert(SyncStore<HookedStore>);

using TestEngine = SyncEngine<HookedStore, SteeredRemote>;

inline Error http_error(std::uint16_t status, std::string code) {
  HttpError e;
  e.status = status;
  e.code = std::move(code);
  return Error::http(std::move(e));
}

// A transport for engines that must not reach any service.
class NoService : public Transport {
 public:
  Result<Response> send(Request) override { return Error::offline("no service in this test"); }
};

// One drive: a store file in a temp folder and, on demand, the contract
// service with the standard account whose personal drive this is.
class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "drive.sqlite";
    identity = StoreIdentity{"https://api.example.test", AccountId(), ns};
  }

  // Starts the service; must come before the first engine or connection.
  void serve() {
    auto started = fake::FakeService::start();
    ASSERT_TRUE(started.ok()) << started.error();
    service = std::move(*started);
    seeded = service->seed();
    ns = seeded.personal;
    identity = StoreIdentity{"https://api.example.test", seeded.account, ns};
  }

  HttpRemote client() {
    if (!service) return HttpRemote::with_transport("http://127.0.0.1:1", std::make_shared<NoService>(),
                                                   std::make_shared<drive::testing::StaticCredentials>("t"));
    auto transport = HttpTransport::make();
    EXPECT_TRUE(transport.ok());
    return HttpRemote::with_transport(service->address(), std::make_shared<HttpTransport>(std::move(*transport)),
                                     std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token));
  }

  // A new engine over a new connection to the drive's store file, loaded.
  std::unique_ptr<TestEngine> engine(bool streaming = false) {
    auto e = std::make_unique<TestEngine>(HookedStore(connect()), SteeredRemote(client(), steering), ns,
                                          planner::PlanContext{"laptop", "2024-05-01"}, streaming);
    must(e->load());
    return e;
  }

  // A second, independent connection to the same file.
  Store connect() {
    auto store = Store::open(path, identity);
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error().to_string());
    return std::move(store).value();
  }

  // The View a fresh load of the store gives.
  View fresh_view() {
    View view(root());
    Store store = connect();
    view.load(must(store.snapshot(true)));
    return view;
  }

  // A commit through a second connection, as another engine would make it.
  void commit_elsewhere(const std::function<void(Staged&)>& stage) {
    Store store = connect();
    must(store.transaction(true, [&](Staged& s) { stage(s); }));
  }

  std::int64_t generation() {
    Store store = connect();
    return must(store.snapshot(false)).generation;
  }

  std::vector<PendingOp> queue() {
    Store store = connect();
    return must(store.snapshot(false)).ops;
  }

  NodeId root() const { return root_of(ns); }

  drive::testing::TempDir dir;
  NamespaceId ns;
  std::filesystem::path path;
  StoreIdentity identity;
  std::shared_ptr<Steering> steering = std::make_shared<Steering>();
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
};

inline NodeState folder_node(const std::optional<NodeId>& parent, std::string name, std::int64_t version = 1) {
  return NodeState{NodeId(), parent, std::move(name), NodeKind::Folder, std::nullopt, std::nullopt, version};
}

inline NodeState file_node(const std::optional<NodeId>& parent, std::string name, std::int64_t version = 1,
                           std::string content = "x") {
  return NodeState{NodeId(), parent, std::move(name), NodeKind::File, ContentHash::of(content), RevisionId(), version};
}

inline IndexEntry file_entry(std::string path, const NodeId& id, std::int64_t size = 1) {
  IndexEntry e;
  e.path = std::move(path);
  e.id = id;
  e.kind = NodeKind::File;
  e.size = size;
  e.mtime_ns = 1;
  return e;
}

}  // namespace drive::engine_testing
