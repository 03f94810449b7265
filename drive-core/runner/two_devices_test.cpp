// Two devices of one account syncing one drive through the contract service,
// each a spawned runner with its poll thread (or both on one shared poller)
// on the real clock. A device hears of the other's changes only through its
// poll: nothing here ever sends it a local wake.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/runner/poll_hub.h"
#include "drive/runner/runner.h"
#include "drive/store/store.h"
#include "drive/engine/view.h"
#include "drive/testing/files.h"
#include "drive/testing/static_credentials.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace drive {
namespace {

using drive::testing::read_file;
using drive::testing::write_file;
using namespace std::chrono_literals;

// Counts the statuses of every device, so that a test can wait for "some
// runner finished a cycle" instead of sleeping.
class Published {
 public:
  void note() {
    {
      std::lock_guard lock(mu_);
      ++count_;
    }
    cv_.notify_all();
  }
  // Waits until `done` holds, re-checked after every status; false when the
  // deadline passes first.
  template <class Done>
  bool wait_until(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mu_);
    for (;;) {
      const std::uint64_t seen = count_;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      if (!cv_.wait_until(lock, deadline, [&] { return count_ != seen; })) return done();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

struct Device {
  Device(fake::FakeService& service, const fake::SeededAccount& seeded, const DeviceId& device, std::string label,
         Published& published, std::shared_ptr<runner::PollHub>* hub = nullptr) {
    const fake::Tokens tokens = service.sign_in(seeded.account, device);
    const StoreIdentity identity{"https://api.example.test", seeded.account, seeded.personal};
    RunnerConfig config;
    config.identity = identity;
    config.store_path = dir / "drive.sqlite";
    config.folder = dir / "drive";
    config.label = std::move(label);
    config.kind = "personal";
    std::filesystem::create_directories(config.folder);
    folder = config.folder;
    auto transport = HttpTransport::make().value();
    HttpRemote remote = HttpRemote::with_transport(service.address(),
                                                   std::make_shared<HttpTransport>(std::move(transport)),
                                                   std::make_shared<drive::testing::StaticCredentials>(tokens.access_token));
    if (hub != nullptr) {
      if (*hub == nullptr) *hub = runner::PollHub::start(remote);
      EXPECT_NE(*hub, nullptr);
      config.poll_hub = *hub;
    }
    handle.emplace(runner::spawn(config, Store::open(config.store_path, identity).value(), remote,
                                 [this, &published](const NamespaceStatus& s) {
                                   {
                                     std::lock_guard lock(status_mu);
                                     status = s;
                                   }
                                   published.note();
                                 },
                                 false)
                       .value());
  }
  ~Device() {
    if (handle) (void)std::move(*handle).stop();
  }

  // Changes made on this device, and the retry that makes it scan at once
  // (what the folder watcher would do, but without a local wake).
  void write(const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
      write_file(folder / name, content);
      // Old enough for the scan to take it at once.
      std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now() - 30s);
    }
    handle->wake(Wake::Retry);
  }
  std::string read(const std::string& name) const { return read_file(folder / name); }
  // The last status the runner published.
  NamespaceStatus last() {
    std::lock_guard lock(status_mu);
    return status;
  }
  // Up to date, or in error with exactly these per-path notices.
  bool settled_with(const std::vector<std::pair<std::string, std::string>>& notices) {
    const NamespaceStatus s = last();
    std::vector<std::pair<std::string, std::string>> held;
    for (const FileError& e : s.errors) held.emplace_back(e.path, e.message);
    const SyncState want = notices.empty() ? SyncState::UpToDate : SyncState::Error;
    return s.state == want && s.pending == 0 && held == notices;
  }

  drive::testing::TempDir dir;
  std::filesystem::path folder;
  std::mutex status_mu;
  NamespaceStatus status;
  std::optional<RunnerHandle> handle;
};

// The paths of the service's live items in the account's own drive.
std::set<std::string> service_paths(fake::FakeService& service, const fake::SeededAccount& seeded) {
  const HttpRemote api = HttpRemote::with_transport(
      service.address(), std::make_shared<HttpTransport>(HttpTransport::make().value()),
      std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token));
  auto page = api.snapshot(seeded.personal, std::nullopt, 1000);
  if (!page) {
    ADD_FAILURE() << page.error();
    return {};
  }
  NodeMap nodes;
  for (const auto& n : page->nodes) {
    if (!n.trashed) nodes.insert_or_assign(n.node.id, n.node);
  }
  std::set<std::string> out;
  for (const auto& [id, n] : nodes) {
    if (auto path = View::path_in(root_of(seeded.personal), nodes, id); path && !path->empty()) out.insert(*path);
  }
  return out;
}

// The contract service with the standard account, and two devices of it.
struct TwoOfOneAccount {
  std::unique_ptr<fake::FakeService> service = fake::FakeService::start().value();
  fake::SeededAccount seeded = service->seed();
  Published published;
  Device a{*service, seeded, seeded.device, "laptop", published};
  Device b{*service, seeded, seeded.other_device, "desktop", published};
};

// Alternating edits: each device uploads a batch of its own, and its poll
// hears of the first upload while the rest of the batch still runs; then the
// other device's change comes.
void alternate_changes(Device& a, Device& b, Published& published) {
  for (int round = 0; round < 10; ++round) {
    Device& from = round % 2 == 0 ? a : b;
    Device& to = round % 2 == 0 ? b : a;
    const std::string content = "round " + std::to_string(round);
    std::map<std::string, std::string> files{{"note.txt", content}};
    for (int k = 0; k < 16; ++k) files["r" + std::to_string(round) + "-" + std::to_string(k) + ".txt"] = content;
    from.write(files);
    ASSERT_TRUE(published.wait_until([&] { return to.read("note.txt") == content; }, 30s))
        << "round " << round << ": the change did not reach the other device; it holds \"" << to.read("note.txt")
        << "\"";
  }
}

TEST(TwoDevices, EveryChangeReachesTheOtherDeviceWithoutALocalWake) {
  TwoOfOneAccount two;
  alternate_changes(two.a, two.b, two.published);
}

TEST(TwoDevices, OneSharedPollerCarriesTheChangesOfBoth) {
  auto service = fake::FakeService::start().value();
  const fake::SeededAccount seeded = service->seed();
  Published published;
  std::shared_ptr<runner::PollHub> hub;
  {
    Device a(*service, seeded, seeded.device, "laptop", published, &hub);
    Device b(*service, seeded, seeded.other_device, "desktop", published, &hub);
    ASSERT_NE(hub, nullptr);
    alternate_changes(a, b, published);
  }
  // Both runners have ended; the poller lets go of their held polls and
  // ends at once, not when the service next answers.
  hub.reset();
}

// A folder whose name the service refuses is never half synced: it stays
// on its device whole, with nothing of it on the service, under one lasting
// notice that says why; the other device stays up to date. Renamed, it goes
// up with what it holds.
TEST(TwoDevices, AFolderWithARefusedNameStaysWholeOnItsDevice) {
  TwoOfOneAccount two;
  auto& [service, seeded, published, a, b] = two;
  const std::string odd = "dir\\with\\backslash";
  a.write({{odd + "/inner.txt", "inner"}, {"plain.txt", "plain"}});
  const std::vector<std::pair<std::string, std::string>> notice = {{odd, "name not allowed here"}};
  ASSERT_TRUE(published.wait_until(
      [&] { return b.read("plain.txt") == "plain" && a.settled_with(notice) && b.settled_with({}); }, 30s))
      << "laptop " << a.last().state << " with " << a.last().errors.size() << " notices; desktop " << b.last().state
      << " with " << b.last().errors.size();
  EXPECT_EQ(service_paths(*service, seeded), std::set<std::string>{"plain.txt"});
  EXPECT_FALSE(std::filesystem::exists(b.folder / odd));
  EXPECT_EQ(a.read(odd + "/inner.txt"), "inner");

  std::filesystem::rename(a.folder / odd, a.folder / "dir-with-slash");
  a.handle->wake(Wake::Retry);
  ASSERT_TRUE(published.wait_until(
      [&] { return b.read("dir-with-slash/inner.txt") == "inner" && a.settled_with({}) && b.settled_with({}); }, 30s))
      << "laptop " << a.last().state << ", desktop " << b.last().state;
}

// On a case-sensitive service and disk, names that differ only in letter
// case are items of their own: every spelling reaches the other device,
// also one that the service gets while the others are on disk already.
TEST(TwoDevices, NamesThatDifferOnlyInLetterCaseAllReachTheOtherDevice) {
  TwoOfOneAccount two;
  auto& [service, seeded, published, a, b] = two;
  const std::map<std::string, std::string> twins = {{"Foo.txt", "Foo"},
                                                    {"foo.txt", "foo"},
                                                    {"FOO.txt", "FOO"},
                                                    {"include/xt_connmark.h", "match"},
                                                    {"include/xt_CONNMARK.h", "target"}};
  a.write(twins);
  auto holds_all = [&](Device& d, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
      if (d.read(name) != content) return false;
    }
    return d.settled_with({});
  };
  ASSERT_TRUE(published.wait_until([&] { return holds_all(b, twins) && a.settled_with({}); }, 30s))
      << "desktop " << b.last().state << ", holding Foo.txt \"" << b.read("Foo.txt") << "\", foo.txt \""
      << b.read("foo.txt") << "\", FOO.txt \"" << b.read("FOO.txt") << "\"";

  const DeviceId web = service->add_device(seeded.account, "web");
  ASSERT_TRUE(service->remote_write_file(seeded.personal, web, root_of(seeded.personal), "fOO.txt", "web").ok());
  ASSERT_TRUE(published.wait_until(
      [&] { return holds_all(a, {{"fOO.txt", "web"}}) && holds_all(b, {{"fOO.txt", "web"}}); }, 30s))
      << "laptop " << a.last().state << " holding \"" << a.read("fOO.txt") << "\"; desktop " << b.last().state
      << " holding \"" << b.read("fOO.txt") << "\"";
  EXPECT_EQ(service_paths(*service, seeded),
            (std::set<std::string>{"FOO.txt", "Foo.txt", "fOO.txt", "foo.txt", "include", "include/xt_CONNMARK.h",
                                   "include/xt_connmark.h"}));
}

}  // namespace
}  // namespace drive
