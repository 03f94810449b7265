// Two devices of one account syncing one drive through the contract service,
// each a spawned runner with its poll thread (or both on one shared poller)
// on the real clock. A device hears of the other's changes only through its
// poll: nothing here ever sends it a local wake. Where a test needs a file
// system that hands out inodes again, a device's folder lies on an ext4 of
// its own, mounted from a loop device.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drive/engine/view.h"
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
  // The drive folder is `folder_at` when given, else one in the device's
  // temp folder.
  Device(fake::FakeService& service, const fake::SeededAccount& seeded, const DeviceId& device, std::string label,
         Published& published, std::shared_ptr<runner::PollHub>* hub = nullptr,
         const std::optional<std::filesystem::path>& folder_at = std::nullopt) {
    const fake::Tokens tokens = service.sign_in(seeded.account, device);
    const StoreIdentity identity{"https://api.example.test", seeded.account, seeded.personal};
    RunnerConfig config;
    config.identity = identity;
    config.store_path = dir / "drive.sqlite";
    config.folder = folder_at.value_or(dir / "drive");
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
  bool has(const std::string& name) const { return std::filesystem::exists(folder / name); }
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

// Runs a program to its end; false when it cannot start or does not exit 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A small ext4 file system on a loop device, mounted in a temp folder. Like
// any ext4, it gives the inode of a deleted file to a file made after it.
class Ext4Mount {
 public:
  Ext4Mount() {
    const std::filesystem::path image = dir / "ext4.img";
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 16 << 20);
    std::filesystem::create_directories(path);
    mounted_ = run({"mkfs.ext4", "-q", "-F", image.string()}) &&
               run({"mount", "-o", "loop", image.string(), path.string()});
  }
  ~Ext4Mount() {
    if (mounted_) (void)run({"umount", path.string()});
  }
  bool mounted() const { return mounted_; }

  drive::testing::TempDir dir;
  const std::filesystem::path path = dir / "mnt";

 private:
  bool mounted_ = false;
};

std::uint64_t inode_of(const std::filesystem::path& p) {
  struct ::stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The service's live items of the drive, by path.
std::map<std::string, NodeId> live_ids(const fake::FakeService& service, const fake::SeededAccount& seeded) {
  const HttpRemote api =
      HttpRemote::with_transport(service.address(), std::make_shared<HttpTransport>(HttpTransport::make().value()),
                                 std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token));
  NodeMap nodes;
  std::optional<std::string> token;
  do {
    auto page = api.snapshot(seeded.personal, token, 1000).value();
    for (const auto& n : page.nodes) {
      if (!n.trashed) nodes.insert_or_assign(n.node.id, n.node);
    }
    token = page.next_page_token;
  } while (token);
  std::map<std::string, NodeId> out;
  for (const auto& [id, n] : nodes) {
    if (auto path = View::path_in(root_of(seeded.personal), nodes, id); path && !path->empty()) out[*path] = id;
  }
  return out;
}

// The paths of the service's live items in the account's own drive.
std::set<std::string> service_paths(const fake::FakeService& service, const fake::SeededAccount& seeded) {
  std::set<std::string> out;
  for (const auto& [path, id] : live_ids(service, seeded)) out.insert(path);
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

// On device A, X.txt is deleted and an unrelated sub/Y.txt is saved on the
// inode X.txt had, while Z.txt is renamed. Y is a new item and X goes to the
// trash with its own node; Z keeps its node through the rename.
TEST(TwoDevices, ANewFileOnADeletedFilesInodeIsANewItemAndARenameStaysAMove) {
  Ext4Mount ext4;
  ASSERT_TRUE(ext4.mounted()) << "no ext4 file system on a loop device";
  auto service = fake::FakeService::start().value();
  const fake::SeededAccount seeded = service->seed();
  Published published;
  Device a(*service, seeded, seeded.device, "laptop", published, nullptr, ext4.path / "drive");
  Device b(*service, seeded, seeded.other_device, "desktop", published);
  a.write({{"X.txt", "x content"}, {"Z.txt", "z content"}, {"sub/keep.txt", "kept"}});
  ASSERT_TRUE(published.wait_until([&] { return b.read("X.txt") == "x content" && b.read("Z.txt") == "z content"; },
                                   30s));
  const auto before = live_ids(*service, seeded);
  const NodeId x = before.at("X.txt");
  const NodeId z = before.at("Z.txt");

  const std::uint64_t x_inode = inode_of(a.folder / "X.txt");
  std::filesystem::create_directories(ext4.path / "spare");
  std::filesystem::remove(a.folder / "X.txt");
  // Files made outside the drive folder take any lower free inodes first.
  std::filesystem::path on_x_inode;
  for (int i = 0; i < 256 && on_x_inode.empty(); ++i) {
    const std::filesystem::path spare = ext4.path / "spare" / std::to_string(i);
    write_file(spare, "");
    if (inode_of(spare) == x_inode) on_x_inode = spare;
  }
  ASSERT_FALSE(on_x_inode.empty()) << "ext4 did not give the inode back";
  write_file(on_x_inode, "something else entirely");
  std::filesystem::rename(on_x_inode, a.folder / "sub" / "Y.txt");
  ASSERT_EQ(inode_of(a.folder / "sub" / "Y.txt"), x_inode);
  std::filesystem::rename(a.folder / "Z.txt", a.folder / "sub" / "Z2.txt");
  a.write({{"sub/Y.txt", "something else entirely"}});

  ASSERT_TRUE(published.wait_until(
      [&] {
        return b.read("sub/Y.txt") == "something else entirely" && b.read("sub/Z2.txt") == "z content" &&
               !b.has("X.txt") && !b.has("Z.txt");
      },
      30s));
  const auto after = live_ids(*service, seeded);
  EXPECT_EQ(after.count("X.txt"), 0u);
  EXPECT_NE(after.at("sub/Y.txt"), x);
  EXPECT_EQ(after.at("sub/Z2.txt"), z);
  const auto x_node = service->node(seeded.personal, x);
  ASSERT_TRUE(x_node.has_value());
  EXPECT_TRUE(x_node->trashed_at.has_value()) << "X.txt's node lives on as " << x_node->name;
}

// A folder whose name the service refuses is never half synced: it stays
// on its device whole, with nothing of it on the service, under one lasting
// notice that says why; the other device stays up to date. Renamed, it goes
// up with what it holds.
TEST(TwoDevices, AFolderWithARefusedNameStaysWholeOnItsDevice) {
  TwoOfOneAccount two;
  // Plain references: clang 14 lets no lambda capture a structured binding.
  auto& service = two.service;
  auto& seeded = two.seeded;
  auto& published = two.published;
  auto& a = two.a;
  auto& b = two.b;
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
  // Plain references: clang 14 lets no lambda capture a structured binding.
  auto& service = two.service;
  auto& seeded = two.seeded;
  auto& published = two.published;
  auto& a = two.a;
  auto& b = two.b;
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
