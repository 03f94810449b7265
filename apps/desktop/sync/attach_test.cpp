#include "desktop/sync/sync_rig.h"

#include <sys/stat.h>

#include "drive/testing/files.h"
#include "sync/watch_filter.h"

namespace drive::sync::testing {
namespace {

using namespace std::chrono_literals;
using drive::testing::read_file;

class Attach : public SyncRig {
 protected:
  using Report = std::pair<NamespaceId, SyncState>;

  // Runners are started as usual; every report they make is recorded, in
  // order, once the manager has taken it.
  void record_reports() {
    starters.runner = [this](RunnerConfig c, Store s, HttpRemote r, StatusSink k, bool p) {
      const NamespaceId ns = c.identity.namespace_id;
      {
        std::lock_guard lock(reports_mu);
        ++spawns[ns];
      }
      StatusSink recorded = [this, ns, k](const NamespaceStatus& st) {
        k(st);
        {
          std::lock_guard lock(reports_mu);
          reports.emplace_back(ns, st.state);
        }
        signal.notify();
      };
      return runner::spawn(std::move(c), std::move(s), std::move(r), std::move(recorded), p);
    };
  }
  std::size_t reports_so_far() {
    std::lock_guard lock(reports_mu);
    return reports.size();
  }
  // The first report from index `from` on that `match` takes, with its index.
  template <class F>
  std::optional<std::pair<std::size_t, Report>> first_report(std::size_t from, F match) {
    std::lock_guard lock(reports_mu);
    for (std::size_t i = from; i < reports.size(); ++i)
      if (match(reports[i])) return std::make_pair(i, reports[i]);
    return std::nullopt;
  }
  int spawned(const NamespaceId& ns) {
    std::lock_guard lock(reports_mu);
    return spawns[ns];
  }
  fs::path store_of(const NamespaceId& ns) const {
    return data() / "stores" / store::file_name(StoreIdentity{server(), seeded.account, ns});
  }
  // How many threads of this process have that name now.
  static int threads_named(const std::string& name) {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream in(task.path() / "comm");
      std::string comm;
      if (std::getline(in, comm) && comm == name) ++count;
    }
    return count;
  }
  static bool thread_named(const std::string& name) { return threads_named(name) > 0; }
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::mutex reports_mu;
  std::vector<Report> reports;
  std::map<NamespaceId, int> spawns;
};

TEST_F(Attach, BeforeSetupEveryDriveIsBoundAndNotSynced) {
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::NotSynced));
  const auto c = manager->config();
  ASSERT_EQ(c.bindings.size(), 2u);
  EXPECT_EQ(c.bindings[0].folder, root() / "Example Org");
  EXPECT_EQ(c.bindings[1].folder, root() / "Example Org \u2013 Team Drive");
  EXPECT_TRUE(c.bindings[0].enabled && c.bindings[1].enabled);
  EXPECT_FALSE(c.bindings[0].notice);
  EXPECT_TRUE(manager->running().empty());
  EXPECT_FALSE(fs::exists(data() / "stores"));
  EXPECT_EQ(threads.started("sync-poll-" + seeded.personal.to_string().substr(31)), 0);
  const auto s = manager->status();
  EXPECT_EQ(s.state, SyncState::NotSynced);
  EXPECT_TRUE(s.setup_needed);
  EXPECT_EQ(status_of(seeded.personal)->organization_name, "Example Org");
}

// A file saved after the runner's first scan and before its folder is
// watched is uploaded without waiting for the periodic scan.
TEST_F(Attach, AChangeBeforeTheWatchStartsIsNotLeftForThePeriodicScan) {
  set_up_before({});
  starters.watcher = [this](const fs::path& folder, WakeSender sender, std::shared_ptr<WatchLink> link) {
    if (folder.filename() == "Example Org") {
      EXPECT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
      write_file(folder / "early.txt", "before the watch");
    }
    watch::WatchOptions options;
    options.link = std::move(link);
    return watch::FolderWatcher::start(folder, drive::sync::watch(std::move(sender)), starters.thread, std::move(options));
  };
  make()->start();
  EXPECT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("early.txt") == 1; }));
}

TEST_F(Attach, AfterSetupFilesFlowBothWaysAndNewTeamDrivesJoin) {
  // Another account's binding on this server is never planned.
  folders::Binding foreign;
  foreign.server = server();
  foreign.account = AccountId().to_string();
  foreign.namespace_id = NamespaceId().to_string();
  foreign.organization_id = seeded.organization.to_string();
  foreign.folder = root() / "Foreign";
  set_up_before({foreign});
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  EXPECT_FALSE(status_of(NamespaceId::from_str(foreign.namespace_id).value()));
  // A runner reports before the manager files it; filing follows its watch.
  EXPECT_TRUE(signal.wait([&] { return manager->running().size() == 2u; }));

  write_file(root() / "Example Org" / "local.txt", "from here");
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("local.txt") == 1; }));
  // The personal drive's feed is not empty now, so its poll thread waits
  // for changes (an empty feed's cursor 0 is never polled by the runner).
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device,
                                         NodeId::from_bytes(seeded.personal.bytes()), "remote.txt", "from there")
                  .ok());
  manager->retry();
  ASSERT_TRUE(signal.wait([&] { return fs::exists(root() / "Example Org" / "remote.txt"); }));

  const NamespaceId later = service->add_drive(seeded.organization, "team", "Later");
  service->grant(later, seeded.account, "editor");
  manager->refresh();
  ASSERT_TRUE(wait_state(later, SyncState::UpToDate));
  const auto config = manager->config();
  const auto* b = config.find(server(), seeded.account.to_string(), later.to_string());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->notice);
  EXPECT_EQ(b->folder, root() / "Example Org \u2013 Later");
  const auto s = manager->status();
  // Set up before: every drive found raises its notice, in binding order.
  ASSERT_EQ(s.new_drives.size(), 3u);
  EXPECT_EQ(s.new_drives[2].namespace_id, later.to_string());
  EXPECT_EQ(s.new_drives[2].drive_name, "Later");
  EXPECT_EQ(s.new_drives[2].organization_name, "Example Org");
  EXPECT_TRUE(s.new_drives[2].syncing);
  EXPECT_EQ(s.speeds.size(), 3u);
}

// A drive that a later attach starts polls on the hub of the running ones,
// so that all their quiet answers fall on one beat and one thread.
TEST_F(Attach, ADriveStartedByALaterAttachPollsOnTheRunningDrivesHub) {
  set_up_before();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  EXPECT_EQ(threads_named("sync-poll-hub"), 1);

  const NamespaceId later = service->add_drive(seeded.organization, "team", "Later");
  service->grant(later, seeded.account, "editor");
  manager->refresh();
  ASSERT_TRUE(wait_state(later, SyncState::UpToDate));
  EXPECT_TRUE(signal.wait([&] { return manager->running().size() == 3u; }));
  EXPECT_EQ(threads_named("sync-poll-hub"), 1);
}

// One 404 of a drive's feed (a proxy, a deploy, a wrong route) while the
// service still lists the drive: a failure that passes, with the drive's
// runner, store and binding as they were.
TEST_F(Attach, ANotFoundOfTheFeedRemovesNothing) {
  set_up_before();
  record_reports();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  const auto before = manager->config();
  const ino_t personal_store = inode(store_of(seeded.personal));
  const ino_t team_store = inode(store_of(seeded.team));
  const std::size_t mark = reports_so_far();
  service->inject(fake::Endpoint::Changes, fake::Fault::reply(fake::Answer{404, "", "", {}}));
  manager->retry();
  std::optional<std::pair<std::size_t, Report>> hit;
  ASSERT_TRUE(signal.wait([&] {
    hit = first_report(mark, [](const Report& r) { return r.second == SyncState::Error || r.second == SyncState::Removed; });
    return hit.has_value();
  }));
  const NamespaceId ns = hit->second.first;
  ASSERT_EQ(hit->second.second, SyncState::Error);
  ASSERT_TRUE(signal.wait([&] {
    return first_report(hit->first, [&](const Report& r) { return r == Report{ns, SyncState::UpToDate}; }).has_value();
  }));
  EXPECT_EQ(manager->config().bindings, before.bindings);
  EXPECT_EQ(inode(store_of(seeded.personal)), personal_store);
  EXPECT_EQ(inode(store_of(seeded.team)), team_store);
  EXPECT_EQ(spawned(ns), 1);
}

// A drive the service no longer lists is removed (its store goes) but keeps
// its binding; later attaches start nothing over it, and once it is listed
// again it resumes in the same folder.
TEST_F(Attach, ARemovedDriveKeepsItsBindingAndResumesInItsFolder) {
  set_up_before();
  record_reports();
  make()->start();
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  const fs::path folder = root() / "Example Org \u2013 Team Drive";
  write_file(folder / "kept.txt", "mine");
  // The watcher may not be watching yet: a retry rescans the folder.
  manager->retry();
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.team).count("kept.txt") == 1; }));
  const auto bound = [&] {
    const auto c = manager->config();
    const auto* b = c.find(server(), seeded.account.to_string(), seeded.team.to_string());
    return b ? std::optional<fs::path>(b->folder) : std::nullopt;
  };

  service->revoke_access(seeded.team, seeded.account);
  manager->retry();
  ASSERT_TRUE(wait_state(seeded.team, SyncState::Removed));
  // Its runner publishes on its own thread; an attach keeps a runner that
  // has not ended yet, so the next one waits for the thread to be gone.
  ASSERT_TRUE(signal.wait([&] { return !thread_named(kernel_name("sync-", seeded.team.to_string())); }));
  EXPECT_FALSE(fs::exists(store_of(seeded.team)));
  EXPECT_EQ(bound(), folder);
  EXPECT_EQ(read_file(folder / "kept.txt"), "mine");
  EXPECT_NE(manager->config().find(server(), seeded.account.to_string(), seeded.personal.to_string()), nullptr);

  manager->refresh();
  ASSERT_TRUE(threads.ended("sync-refresh"));
  EXPECT_EQ(spawned(seeded.team), 1);
  EXPECT_EQ(status_of(seeded.team)->state, SyncState::Removed);

  service->grant(seeded.team, seeded.account, "owner");
  manager->refresh();
  ASSERT_TRUE(signal.wait([&] { return spawned(seeded.team) == 2; }));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  EXPECT_EQ(bound(), folder);
  EXPECT_EQ(read_file(folder / "kept.txt"), "mine");
  EXPECT_FALSE(fs::exists(root() / "Example Org \u2013 Team Drive (2)"));
  EXPECT_EQ(remote_names(seeded.team), (std::set<std::string>{"kept.txt"}));
}

TEST(DeviceLabel, ServiceNameOrHostName) {
  const auto host = [] { return std::string("host"); };
  const auto named = [](std::string name) {
    return Result<std::optional<ApiDevice>>(std::optional<ApiDevice>(ApiDevice{DeviceId(), std::move(name), true}));
  };
  EXPECT_EQ(device_label(named("Laptop"), host), "Laptop");
  EXPECT_EQ(device_label(named("Ulo Zivud Oriraru"), host), "host");
  EXPECT_EQ(device_label(named("Ulo Zivud Oriraru "), host), "Ulo Zivud Oriraru ");
  EXPECT_EQ(device_label(named(""), host), "host");
  EXPECT_EQ(device_label(Result<std::optional<ApiDevice>>(std::optional<ApiDevice>()), host), "host");
  EXPECT_EQ(device_label(Result<std::optional<ApiDevice>>(Error::offline("down")), host), "host");
}

// What the runner is given: the sanitized label; 500 from the device list
// gives the host name.
TEST_F(Attach, LabelsReachTheRunnerCleaned) {
  set_up_before();
  const DeviceId pc = service->add_device(seeded.account, "Work/Home: PC");
  const auto tokens = service->sign_in(seeded.account, pc);
  session = std::make_shared<TestSession>(server(), seeded.account.to_string(), pc.to_string(), tokens.access_token);
  std::mutex mu;
  std::vector<std::string> labels;
  starters.hostname = [] { return std::string("the-host"); };
  starters.runner = [&](RunnerConfig c, Store s, HttpRemote r, StatusSink k, bool p) {
    {
      std::lock_guard lock(mu);
      labels.push_back(c.label);
    }
    return runner::spawn(std::move(c), std::move(s), std::move(r), std::move(k), p);
  };
  make();
  ASSERT_TRUE(manager->attach(0).ok());
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(labels, (std::vector<std::string>{"Work-Home- PC", "Work-Home- PC"}));
  }
  manager->stop();
  service->inject(fake::Endpoint::Devices, fake::Fault::reply(fake::Answer{500, "internal_server_error", "", {}}));
  {
    std::lock_guard lock(mu);
    labels.clear();
  }
  ASSERT_TRUE(manager->attach(1).ok());
  std::lock_guard lock(mu);
  EXPECT_EQ(labels, (std::vector<std::string>{"the-host", "the-host"}));
}

// End to end: the label the runner gets is the one its conflicted copies
// carry. The service's placeholder name and a failing device list give the
// host name; the placeholder with a blank is a name of its own; a name with
// characters no file name takes is cleaned.
TEST_F(Attach, ConflictedCopiesCarryTheDeviceLabel) {
  set_up_before();
  starters.hostname = [] { return std::string("the-host"); };
  struct Case {
    std::string device_name;
    bool devices_fail;
    std::string label;
  };
  const Case cases[] = {
      {"Ulo Zivud Oriraru", false, "the-host"},
      {"Ulo Zivud Oriraru ", false, "Ulo Zivud Oriraru "},
      {"Work/Home: PC", false, "Work-Home- PC"},
      {"Laptop", true, "the-host"},
  };
  const NodeId top = NodeId::from_bytes(seeded.personal.bytes());
  const fs::path folder = root() / "Example Org";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_name);
    const std::string stem = "c" + std::to_string(n++);
    const DeviceId device = service->add_device(seeded.account, c.device_name);
    const auto tokens = service->sign_in(seeded.account, device);
    session = std::make_shared<TestSession>(server(), seeded.account.to_string(), device.to_string(),
                                            tokens.access_token);
    ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, top, stem + ".txt", "base").ok());
    make()->start();
    ASSERT_TRUE(signal.wait([&] { return fs::exists(folder / (stem + ".txt")); }));
    ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));

    // Both sides change while nothing runs.
    manager->stop();
    write_file(folder / (stem + ".txt"), "mine");
    ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, top, stem + ".txt", "theirs").ok());
    if (c.devices_fail)
      service->inject(fake::Endpoint::Devices, fake::Fault::reply(fake::Answer{500, "internal_server_error", "", {}}));
    manager->start();
    const std::string copy = stem + " (conflicted copy, " + c.label + ", ";
    const auto has_copy = [&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(copy, 0) == 0) return true;
      return false;
    };
    ASSERT_TRUE(signal.wait(has_copy)) << "no file named " << copy << "...";
    ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).size() == 2u * static_cast<std::size_t>(n); }));
    manager->stop();
    ASSERT_TRUE(threads.quiet());
    manager.reset();
  }
}

// The first drive's store cannot be opened (a folder is in its place): it
// fails on its own with its error in its status, the drive after it still
// starts, and the attach fails so that it is tried again.
TEST_F(Attach, OneDrivesBrokenStoreDoesNotStopTheOthers) {
  set_up_before();
  make();
  const fs::path store = manager->identity(seeded.account.to_string(), seeded.personal.to_string())->second;
  write_file(store / "in the way", "x");
  EXPECT_FALSE(manager->attach(0).ok());
  EXPECT_EQ(manager->running(), std::vector<std::string>{seeded.team.to_string()});
  const auto broken = status_of(seeded.personal);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->state, SyncState::Error);
  ASSERT_TRUE(broken->message);
  EXPECT_FALSE(broken->message->empty());
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
}

// "Start sync" whose attach fails: the status says why, and the attach is
// tried again after 15 s rather than at the loop's round 300 s later.
TEST_F(Attach, AFailedAttachAfterSetupIsTriedAgainAfterFifteenSeconds) {
  auto clock = std::make_shared<CountingClock>(signal);
  starters.clock = clock;
  make()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::NotSynced));  // before setup
  ASSERT_TRUE(signal.wait([&] { return clock->waits == 1; }));    // the loop waits for its next round
  service->inject(fake::Endpoint::Namespaces, fake::Fault::reply(fake::Answer{500, "internal_server_error", "", {}}));
  ASSERT_TRUE(manager->finish_setup().ok());
  ASSERT_TRUE(signal.wait([&] { return manager->status().message.has_value(); }));
  EXPECT_NE(manager->status().message->find("sync could not start"), std::string::npos);
  const auto asked = service->counters().requests_to(fake::Endpoint::Namespaces);
  clock->inner.advance(14s);
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Namespaces), asked);
  clock->inner.advance(1s);
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  EXPECT_TRUE(signal.wait([&] { return !manager->status().message; }));
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Namespaces), asked + 1);
}

TEST_F(Attach, FileInTheFolderPlaceFailsAndIsRetriedAfterFifteenSeconds) {
  folders::Binding b;
  b.server = server();
  b.account = seeded.account.to_string();
  b.namespace_id = seeded.personal.to_string();
  b.organization_id = seeded.organization.to_string();
  b.folder = root() / "Example Org";
  set_up_before({b});
  write_file(b.folder, "in the way");
  auto clock = std::make_shared<CountingClock>(signal);
  starters.clock = clock;
  make()->start();
  ASSERT_TRUE(signal.wait([&] { return clock->waits == 1; }));  // the first attach failed
  // Only for that drive: the team drive after it runs.
  EXPECT_EQ(manager->running(), std::vector<std::string>{seeded.team.to_string()});
  EXPECT_EQ(status_of(seeded.personal)->state, SyncState::Error);
  fs::remove(b.folder);
  // Nothing again before 15 s have passed.
  clock->inner.advance(14s);
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Namespaces), 1u);
  clock->inner.advance(1s);
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Namespaces), 2u);
}

}  // namespace
}  // namespace drive::sync::testing
