// Two devices of one account syncing one drive through the contract service,
// each a spawned runner with its poll thread (or both on one shared poller)
// on the real clock. A device hears of the other's changes only through its
// poll: nothing here ever sends it a local wake.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "drive/http/http_transport.h"
#include "drive/remote/http_remote.h"
#include "drive/runner/poll_hub.h"
#include "drive/runner/runner.h"
#include "drive/store/store.h"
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
                                 [&published](const NamespaceStatus&) { published.note(); }, false)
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

  drive::testing::TempDir dir;
  std::filesystem::path folder;
  std::optional<RunnerHandle> handle;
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
  auto service = fake::FakeService::start().value();
  const fake::SeededAccount seeded = service->seed();
  Published published;
  Device a(*service, seeded, seeded.device, "laptop", published);
  Device b(*service, seeded, seeded.other_device, "desktop", published);
  alternate_changes(a, b, published);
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

}  // namespace
}  // namespace drive
