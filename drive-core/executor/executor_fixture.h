// Test fixture of the executor: a drive folder and its state store in temp
// folders, the contract service on loopback reached through the real client
// and transport (paced by a shared Bandwidth), and builders that put a
// drive into a known synced state. The View the executor reads is always
// loaded from the store, and outcomes are recorded back into it. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drive/chunker/chunker.h"
#include "drive/core/http_error.h"
#include "drive/executor/executor.h"
#include "drive/http/bandwidth.h"
#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/testing/static_credentials.h"
#include "drive/store/store.h"
#include "drive/testing/forwarding_remote.h"
#include "drive/testing/must.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace drive::executor_testing {

using drive::testing::must;

// Small blocks so that tests move many of them.
inline constexpr std::uint64_t kMin = 1024, kAvg = 4096, kMax = 16384;

// Text of a stop, for table rows: "defer:{message}[:changed]",
// "reject", "error:{display text}".
inline std::string describe(const Stop& stop) {
  if (auto* d = stop.get_if<Stop::Defer>()) return "defer:" + d->message + (d->changed ? ":changed" : "");
  if (stop.is<Stop::Reject>()) return "reject";
  return "error:" + stop.get_if<Stop::Error>()->error.to_string();
}
template <class T>
std::string describe(const Attempt<T>& a) {
  return a.ok() ? "done" : describe(a.stop());
}

// The outcome of a Stop::Reject (a test failure for anything else).
inline Outcome rejected(const Attempt<Outcome>& a) {
  if (a.ok() || !a.stop().is<Stop::Reject>()) {
    ADD_FAILURE() << "not rejected: " << describe(a);
    return {};
  }
  return std::get<Stop::Reject>(a.stop().value).outcome;
}

// The real client with a record of which thread sent which block, and an
// optional hook that runs before a chosen call reaches the service.
class WatchedRemote : public testing::ForwardingRemote<> {
 public:
  using ForwardingRemote::ForwardingRemote;

  struct Sent {
    std::thread::id thread;
    ContentHash hash;
  };
  mutable std::mutex mu;
  mutable std::vector<Sent> puts;
  mutable std::vector<ContentHash> gets;
  std::function<void()> before_commit;
  std::function<void()> before_put;
  std::function<void()> before_get;
  std::function<void()> before_manifest;

  Result<RemoteNode> commit_revision(const NamespaceId& ns, const CommitRevision& c) const {
    if (before_commit) before_commit();
    return inner().commit_revision(ns, c);
  }
  Result<Manifest> get_manifest(const NamespaceId& ns, const RevisionId& r, const std::optional<NodeId>& n) const {
    if (before_manifest) before_manifest();
    return inner().get_manifest(ns, r, n);
  }
  Result<std::string> get_block(const BlockGateway& g, const NamespaceId& ns, const ContentHash& h) const {
    if (before_get) before_get();
    {
      std::lock_guard lock(mu);
      gets.push_back(h);
    }
    return inner().get_block(g, ns, h);
  }
  Status put_block(const BlockGateway& g, const NamespaceId& ns, const ContentHash& h, std::string_view d) const {
    if (before_put) before_put();
    {
      std::lock_guard lock(mu);
      puts.push_back({std::this_thread::get_id(), h});
    }
    return inner().put_block(g, ns, h, d);
  }
};
static_assert(RemoteApi<WatchedRemote>);

// One drive, set up whole on construction.
class Drive {
 public:
  Drive() {
    service = must(fake::FakeService::start());
    seeded = service->seed();
    ns = seeded.personal;
    root = ns.as<NodeId>();
    bandwidth = std::make_shared<Bandwidth>();
    auto transport = must(HttpTransport::make());
    auto paced = std::make_shared<HttpTransport>(HttpTransport::with_bandwidth(std::move(transport), bandwidth));
    client = std::make_unique<WatchedRemote>(HttpRemote::with_transport(
        service->address(), paced, std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token)));
    folder = std::make_unique<drive::testing::TempDir>();
    state = std::make_unique<drive::testing::TempDir>();
    disk = std::make_unique<DiskFs>(folder->path(), kMin, kAvg, kMax);
    store = std::make_unique<Store>(must(Store::open(state->path() / "drive.sqlite", StoreIdentity{service->address(), seeded.account, ns})));
  }

  Executor<WatchedRemote> executor(std::size_t workers = 4, std::shared_ptr<Budget> budget = nullptr,
                                   std::shared_ptr<Controls> controls = nullptr) const {
    return Executor<WatchedRemote>(*client, *disk, ns, workers, std::move(budget), std::move(controls));
  }

  // --- the store and the View
  void record(const Outcome& outcome) {
    must(store->transaction(true, [&](Staged& s) -> Status {
      outcome.apply(s);
      return ok();
    }));
  }
  View view() {
    View v(root);
    v.load(must(store->snapshot(true)));
    return v;
  }
  PendingOp pending(Op op) {
    PendingOp p;
    p.payload = std::move(op);
    return p;
  }
  Attempt<Outcome> run(Op op, std::size_t workers = 4) {
    View v = view();
    return executor(workers).run(v, pending(std::move(op)));
  }
  // Runs the operation and records its outcome when it is done (or
  // rejected with one).
  Attempt<Outcome> run_and_record(Op op) {
    auto a = run(std::move(op));
    if (a.ok()) record(a.value());
    if (!a.ok()) {
      if (auto* r = a.stop().get_if<Stop::Reject>()) record(r->outcome);
    }
    return a;
  }

  // --- the disk
  std::filesystem::path abs(const std::string& rel) const { return folder->path() / rel; }
  void write(const std::string& rel, const std::string& content) const {
    std::ofstream out(abs(rel), std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(abs(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool there(const std::string& rel) const {
    std::error_code ec;
    return std::filesystem::symlink_status(abs(rel), ec).type() != std::filesystem::file_type::not_found;
  }
  // Names in a folder, temporary files included, sorted.
  std::vector<std::string> listing(const std::string& rel = "") const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(rel.empty() ? folder->path() : abs(rel)))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // --- the service
  // Content as blocks of exactly `block` bytes (0: the drive's chunking).
  RemoteNode publish(const NodeId& parent, const std::string& name, const std::string& content,
                     std::optional<NodeId> id = std::nullopt, std::optional<RevisionId> base = std::nullopt,
                     std::size_t block = 0) {
    std::vector<std::pair<ContentHash, std::string>> pieces;
    if (block == 0) {
      std::size_t at = 0;
      auto chunked = must(chunker::chunk_reader_with(
          [&](std::span<std::byte> into) -> Result<std::size_t> {
            std::size_t n = std::min(into.size(), content.size() - at);
            std::memcpy(into.data(), content.data() + at, n);
            at += n;
            return n;
          },
          kMin, kAvg, kMax));
      for (const BlockRef& b : chunked.blocks) pieces.emplace_back(b.hash, content.substr(b.offset, b.size));
    } else {
      for (std::size_t at = 0; at < content.size(); at += block) {
        std::string piece = content.substr(at, block);
        pieces.emplace_back(ContentHash::of(piece), piece);
      }
    }
    std::vector<BlockDeclaration> declared;
    std::map<ContentHash, std::string> bytes;
    CommitRevision commit;
    for (auto& [h, piece] : pieces) {
      if (bytes.emplace(h, piece).second) declared.push_back({h, static_cast<std::uint32_t>(piece.size())});
      commit.blocks.push_back(h);
    }
    const HttpRemote direct = plain();
    UploadPlan plan = must(direct.find_missing_blocks(ns, declared, base ? *id : parent));
    for (const ContentHash& h : plan.missing) must(direct.put_block(plan.gateway, ns, h, bytes[h]));
    commit.upload_session_id = plan.upload_session_id;
    commit.node_id = id.value_or(NodeId());
    commit.parent_id = parent;
    commit.name = name;
    commit.base_revision_id = base;
    commit.size = content.size();
    commit.content_hash = ContentHash::of(content);
    commit.mime_type = "application/octet-stream";
    return must(direct.commit_revision(ns, commit));
  }
  RemoteNode remote_folder(const NodeId& parent, const std::string& name) {
    return must(plain().create_folder(ns, NewFolder{NodeId(), parent, name}));
  }
  HttpRemote plain() const {
    auto transport = std::make_shared<HttpTransport>(must(HttpTransport::make()));
    return HttpRemote::with_transport(service->address(), transport,
                                     std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token));
  }

  // --- known states, recorded in the store
  // A file on disk at `rel` as the last scan saw it (local record and index
  // entry; `hash` defaults to the content's).
  NodeState scanned_file(const std::string& rel, const std::string& content, const NodeId& parent,
                         std::optional<NodeId> id = std::nullopt) {
    write(rel, content);
    NodeState n;
    n.id = id.value_or(NodeId());
    n.parent_id = parent;
    n.name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    n.kind = NodeKind::File;
    n.content_hash = ContentHash::of(content);
    auto stat = must(disk->stat(rel));
    record(Outcome{}.upsert(Tree::Local, n).entry(stat->entry(rel, n.id, n.content_hash)));
    return n;
  }
  NodeState scanned_folder(const std::string& rel, const NodeId& parent, std::optional<NodeId> id = std::nullopt) {
    std::filesystem::create_directory(abs(rel));
    NodeState n;
    n.id = id.value_or(NodeId());
    n.parent_id = parent;
    n.name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    n.kind = NodeKind::Folder;
    record(Outcome{}.upsert(Tree::Local, n).entry(engine::folder_entry(rel, n.id)));
    return n;
  }
  // A file synced on both sides: on the service, on disk, in all three trees.
  NodeState synced_file(const std::string& rel, const std::string& content, const NodeId& parent) {
    const std::string name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    RemoteNode r = publish(parent, name, content);
    scanned_file(rel, content, parent, r.node.id);
    record(Outcome{}.upsert(Tree::Remote, r.node).upsert(Tree::Synced, r.node));
    return r.node;
  }
  NodeState synced_folder(const std::string& rel, const NodeId& parent) {
    const std::string name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    RemoteNode r = remote_folder(parent, name);
    scanned_folder(rel, parent, r.node.id);
    record(Outcome{}.upsert(Tree::Remote, r.node).upsert(Tree::Synced, r.node));
    return r.node;
  }
  // Puts the service's root folder into the remote and local trees.
  void with_root() {
    NodeState r;
    r.id = root;
    r.kind = NodeKind::Folder;
    record(Outcome{}.upsert(Tree::Remote, r).upsert(Tree::Local, r).upsert(Tree::Synced, r));
  }

  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;
  NamespaceId ns;
  NodeId root;
  std::shared_ptr<Bandwidth> bandwidth;
  std::unique_ptr<WatchedRemote> client;
  std::unique_ptr<drive::testing::TempDir> folder;
  std::unique_ptr<drive::testing::TempDir> state;
  std::unique_ptr<DiskFs> disk;
  std::unique_ptr<Store> store;
};

class ExecutorFixture : public ::testing::Test, public Drive {};

// Random bytes from a fixed seed.
inline std::string noise(std::size_t size, std::uint32_t seed = 1) {
  std::string s(size, '\0');
  std::uint64_t x = 0x9e3779b97f4a7c15ull ^ seed;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x & 0xff);
  }
  return s;
}

// The blocks of `content` with the test drive's chunking.
inline std::vector<BlockRef> chunks_of(const std::string& content, std::uint64_t min = kMin, std::uint64_t avg = kAvg,
                                       std::uint64_t max = kMax) {
  std::size_t at = 0;
  auto chunked = chunker::chunk_reader_with(
      [&](std::span<std::byte> into) -> Result<std::size_t> {
        std::size_t n = std::min(into.size(), content.size() - at);
        std::memcpy(into.data(), content.data() + at, n);
        at += n;
        return n;
      },
      min, avg, max);
  return chunked.ok() ? chunked->blocks : std::vector<BlockRef>{};
}

// Noise that the test drive cuts into exactly `count` distinct blocks.
inline std::string content_of_blocks(std::size_t count) {
  for (std::uint32_t seed = 1; seed < 2000; ++seed) {
    std::string s = noise(count * kAvg, seed);
    if (chunks_of(s).size() == count) return s;
  }
  ADD_FAILURE() << "no content of " << count << " blocks";
  return {};
}

}  // namespace drive::executor_testing
