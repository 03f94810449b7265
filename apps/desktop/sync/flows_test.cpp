// Two drives on real runners, folders and stores against the contract
// service: turning off with the files kept or removed, turning on again,
// exclusions, the drive list and the folders to open.
#include "drive/core/time.h"
#include "sync/flows_rig.h"

namespace drive::sync::testing {
namespace {

using fake::Endpoint;

class Flows : public FlowRig {};

// The archive lies beside the store under the same stem: replace_extension swaps just the last
// extension, so "x.db" would give "x.stats.json".
fs::path archive_of(const fs::path& store) {
  fs::path a = store;
  return a.replace_extension(".stats.json");
}

// Turns a drive off with its files kept while a download is in flight, then on again. The order
// under test is stop the runner, then destroy the store; a runner outliving its database could
// still write into the kept folder.
TEST_F(Flows, OffWithFilesKeptStopsTheRunnerBeforeItsStoreGoesAndOnAgainLosesNothing) {
  run_both();
  write_file(personal_dir() / "mine.txt", "written here");
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("mine.txt") == 1; }));
  ASSERT_TRUE(wait_idle(seeded.personal));

  // Holding the block request parks the runner in the middle of a download, which makes the moment
  // between stopping and destroying long enough to observe.
  service->hold(Endpoint::GetBlock);
  remote_file(seeded.personal, "held.bin", "arrives later");
  manager->retry();
  ASSERT_TRUE(signal.wait([&] { return service->held(Endpoint::GetBlock) == 1; }));

  std::atomic<bool> returned{false};
  Status result;
  // set_drive waits for the runner to end, and the runner waits for the held block. Called on the
  // test's own thread it would never reach the release below. The plain `result` is read only
  // after the join.
  std::thread off([&] {
    result = manager->set_drive(seeded.personal.to_string(), false, false, std::nullopt);
    returned = true;
  });
  // The runner leaves the run state first and is waited for while its
  // download is held: its database is still there meanwhile.
  ASSERT_TRUE(signal.wait([&] {
    auto r = manager->running();
    return std::find(r.begin(), r.end(), seeded.personal.to_string()) == r.end();
  }));
  EXPECT_TRUE(fs::exists(store_of(seeded.personal)));
  EXPECT_FALSE(returned.load());
  service->release(Endpoint::GetBlock);
  off.join();
  ASSERT_TRUE(result.ok()) << result.error();

  // The interrupted download leaves no file behind. The store is gone, yet its archive stays and
  // the status still counts the upload of "mine.txt", so the totals outlive the database.
  EXPECT_FALSE(fs::exists(personal_dir() / "held.bin"));
  EXPECT_TRUE(fs::exists(personal_dir() / "mine.txt"));
  EXPECT_FALSE(fs::exists(store_of(seeded.personal)));
  EXPECT_TRUE(fs::exists(archive_of(store_of(seeded.personal))));
  auto st = status_of(seeded.personal);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->state, SyncState::NotSynced);
  EXPECT_EQ(st->folder, personal_dir().string());
  EXPECT_GT(st->stats.total.upload_files, 0);
  // binding returns a pointer into the configuration it is given, so the copy is kept in a local
  // for as long as the pointers are used.
  const auto off_config = manager->config();
  EXPECT_TRUE(binding(off_config, seeded.personal)->kept);
  EXPECT_FALSE(binding(off_config, seeded.personal)->enabled);
  // The other drive is untouched.
  EXPECT_EQ(status_of(seeded.team)->state, SyncState::UpToDate);

  // The store starts anew here, with "mine.txt" already on both sides. The exact set of remote
  // names below shows that it was neither uploaded under a second name nor deleted as missing.
  ASSERT_TRUE(manager->set_drive(seeded.personal.to_string(), true, false, std::nullopt).ok());
  EXPECT_EQ(binding(manager->config(), seeded.personal)->folder, personal_dir());
  ASSERT_TRUE(signal.wait([&] { return fs::exists(personal_dir() / "held.bin"); }));
  ASSERT_TRUE(wait_idle(seeded.personal));
  EXPECT_TRUE(fs::exists(personal_dir() / "mine.txt"));
  EXPECT_EQ(remote_names(seeded.personal), (std::set<std::string>{"held.bin", "mine.txt"}));
  EXPECT_FALSE(binding(manager->config(), seeded.personal)->kept);
}

// With discard set, set_drive only excludes the whole drive in its store and wakes the runner; the
// runner then empties the folder and a "sync-remove" thread finishes the removal. One folder is
// left with clutter alone and must go, the other also holds an office lock file and must stay.
TEST_F(Flows, OffRemovingTheLocalCopyLeavesNoFolderWithOnlyClutter) {
  run_both();
  write_file(personal_dir() / "a.txt", "a");
  write_file(team_dir() / "b.txt", "b");
  ASSERT_TRUE(signal.wait([&] {
    return remote_names(seeded.personal).count("a.txt") == 1 && remote_names(seeded.team).count("b.txt") == 1;
  }));
  // Desktop clutter and an office lock file: never synced, never deleted
  // by the runner.
  write_file(personal_dir() / ".DS_Store", "x");
  write_file(personal_dir() / "Thumbs.db", "y");
  write_file(team_dir() / ".DS_Store", "x");
  write_file(team_dir() / "~$report.docx", "lock");
  // Both drives must be idle first, so that "a.txt" and "b.txt" are settled on the service before
  // their local copies are removed.
  ASSERT_TRUE(wait_idle(seeded.personal));
  ASSERT_TRUE(wait_idle(seeded.team));

  ASSERT_TRUE(manager->set_drive(seeded.personal.to_string(), false, true, std::nullopt).ok());
  ASSERT_TRUE(manager->set_drive(seeded.team.to_string(), false, true, std::nullopt).ok());
  // set_drive returns before the removal is over, so both the reported state and the "removing"
  // flag in the configuration are polled.
  auto finished = [&](const NamespaceId& ns) {
    auto st = status_of(ns);
    const auto c = manager->config();
    return st && st->state == SyncState::NotSynced && !binding(c, ns)->removing;
  };
  ASSERT_TRUE(signal.wait([&] { return finished(seeded.personal) && finished(seeded.team); }))
      << json::dump(json::Json(manager->status())).value();
  ASSERT_TRUE(threads.ended("sync-remove"));
  EXPECT_EQ(threads.started("sync-remove"), 2);

  EXPECT_FALSE(fs::exists(personal_dir()));
  EXPECT_TRUE(fs::exists(team_dir() / "~$report.docx"));
  EXPECT_FALSE(fs::exists(team_dir() / "b.txt"));
  for (const auto& ns : {seeded.personal, seeded.team}) {
    const auto c = manager->config();
    EXPECT_FALSE(binding(c, ns)->enabled);
    EXPECT_FALSE(binding(c, ns)->kept);
    EXPECT_EQ(status_of(ns)->folder, "");
    EXPECT_FALSE(fs::exists(store_of(ns)));
    // No synced folder is reported even for the team drive, whose directory is still on disk
    // because of the lock file: the answer follows the binding, not the directory.
    EXPECT_FALSE(manager->synced_folder(ns.to_string()));
    // A drive without a folder opens the sync root, never an empty path.
    EXPECT_EQ(manager->folder_of(ns.to_string()), root());
  }
  // Only the local copy went.
  EXPECT_EQ(remote_names(seeded.personal), std::set<std::string>{"a.txt"});
  EXPECT_EQ(remote_names(seeded.team), std::set<std::string>{"b.txt"});
}

// A removal under way has the root excluded in the store. Turning the drive
// on must end that, or the runner goes on emptying the folder.
TEST_F(Flows, TurningOnDuringAnUnfinishedRemovalSyncsAgain) {
  run_both();
  write_file(personal_dir() / "keep.txt", "k");
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("keep.txt") == 1; }));
  ASSERT_TRUE(wait_idle(seeded.personal));
  // Stopped before the store is altered, so that no runner acts on the exclusion and empties the
  // folder before the drive is turned on.
  manager->stop();
  {
    // The block closes this connection before set_drive opens the same database. Only the store is
    // put into the state of a removal; the configuration is not touched.
    auto store = Store::open(store_of(seeded.personal), StoreIdentity{server(), seeded.account, seeded.personal});
    ASSERT_TRUE(store.ok());
    const auto now = now_ms();
    ASSERT_TRUE(store
                    ->transaction(true, [&](Staged& s) {
                      s.put_pin(Pin{root_of(seeded.personal), PinKind::Excluded, now, now});
                    })
                    .ok());
    ASSERT_EQ(store->load_pins()->at(root_of(seeded.personal)).kind, PinKind::Excluded);
  }
  // No exclusions are given, so switch_on records the current ones again, and it is there that the
  // root has to be dropped.
  ASSERT_TRUE(manager->set_drive(seeded.personal.to_string(), true, false, std::nullopt).ok());
  ASSERT_TRUE(signal.wait([&] {
    auto st = status_of(seeded.personal);
    return st && st->state == SyncState::UpToDate && st->pending == 0 && !st->removing;
  })) << json::dump(json::Json(manager->status())).value();
  EXPECT_TRUE(fs::exists(personal_dir() / "keep.txt"));
  EXPECT_EQ(remote_names(seeded.personal), std::set<std::string>{"keep.txt"});
  // The drive came back without any removal having been started, so the file was not merely
  // downloaded again after one.
  EXPECT_EQ(threads.started("sync-remove"), 0);
}

// Walks the exclusions through a whole round on the tree A/B/deep.txt and C: set, list, include
// and clear, each checked in the returned list and on the disk.
TEST_F(Flows, ExclusionsListSetIncludeAndClear) {
  run_both();
  const NodeId root = root_of(seeded.personal);
  auto a = service->remote_create_folder(seeded.personal, seeded.other_device, root, "A");
  ASSERT_TRUE(a.ok());
  auto b = service->remote_create_folder(seeded.personal, seeded.other_device, a->id, "B");
  ASSERT_TRUE(b.ok());
  auto c = service->remote_create_folder(seeded.personal, seeded.other_device, root, "C");
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, b->id, "deep.txt", "d").ok());
  manager->retry();
  ASSERT_TRUE(signal.wait([&] { return fs::exists(personal_dir() / "A" / "B" / "deep.txt"); }));
  ASSERT_TRUE(wait_idle(seeded.personal));
  const std::string ns = seeded.personal.to_string();

  // A folder and one inside it: only the outer one is stored.
  auto set = manager->set_exclusions(ns, {a->id.to_string(), b->id.to_string()});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(*set, std::vector<std::string>{a->id.to_string()});
  auto listed = manager->exclusions(ns);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  // A lies directly in the drive's root, and its path is empty.
  EXPECT_EQ(json::dump(json::Json((*listed)[0])).value(),
            "{\"id\":\"" + a->id.to_string() + "\",\"name\":\"A\",\"path\":[]}");
  // The runner was woken: the folder leaves the disk, not the service.
  ASSERT_TRUE(signal.wait([&] { return !fs::exists(personal_dir() / "A"); }));
  // The names are those at the top level: B and "deep.txt" do not show, though they are still on
  // the service inside A.
  EXPECT_EQ(remote_names(seeded.personal), (std::set<std::string>{"A", "C"}));

  // Taking in a folder that is not excluded changes nothing.
  auto same = manager->include(ns, c->id);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, std::vector<std::string>{a->id.to_string()});
  // include reads the current list, here A alone, drops the given id and stores the rest. The rest
  // is empty, so A comes back with everything below it.
  auto in = manager->include(ns, a->id);
  ASSERT_TRUE(in.ok());
  EXPECT_TRUE(in->empty());
  ASSERT_TRUE(signal.wait([&] { return fs::exists(personal_dir() / "A" / "B" / "deep.txt"); }));

  // set_exclusions replaces the whole list instead of adding to it, so the empty list that follows
  // takes C in again.
  ASSERT_TRUE(manager->set_exclusions(ns, {c->id.to_string()}).ok());
  ASSERT_TRUE(signal.wait([&] { return !fs::exists(personal_dir() / "C"); }));
  auto cleared = manager->set_exclusions(ns, {});
  ASSERT_TRUE(cleared.ok());
  EXPECT_TRUE(cleared->empty());
  ASSERT_TRUE(signal.wait([&] { return fs::is_directory(personal_dir() / "C"); }));

  // A drive with no database: nothing excluded, nothing made.
  const std::string other = NamespaceId().to_string();
  // exclusions looks for the database file before opening it, since opening would create one; an
  // unknown drive therefore gives an empty list, not an error.
  auto none = manager->exclusions(other);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(fs::exists(store_of(NamespaceId::from_str(other).value())));
}

TEST_F(Flows, DriveListNoticesAndFolders) {
  // Another account's binding on this server: never listed, never touched.
  folders::Binding foreign;
  // The server is the same, so only the account sets this binding apart. Its notice is on so that
  // a dismissal reaching too far would show.
  foreign.server = server();
  foreign.account = AccountId().to_string();
  foreign.namespace_id = NamespaceId().to_string();
  foreign.organization_id = seeded.organization.to_string();
  foreign.folder = root() / "Foreign";
  foreign.notice = true;
  set_up_before({foreign});
  make_flows();
  ASSERT_TRUE(manager->attach(0).ok());
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));

  auto view = manager->drives();
  EXPECT_TRUE(view.set_up);
  EXPECT_EQ(view.base, root().string());
  // The configuration holds three bindings; drives() skips the one whose account is not the
  // signed-in user's.
  ASSERT_EQ(view.drives.size(), 2u);
  EXPECT_EQ(view.drives[0].namespace_id, seeded.personal.to_string());
  EXPECT_EQ(view.drives[0].organization_name, "Example Org");
  EXPECT_TRUE(view.drives[0].notice);
  EXPECT_EQ(view.drives[1].drive_name, "Team Drive");

  // The foreign drive is named outright and still keeps its notice, because the dismissal is bound
  // to the session's server and account. Without a list it covers that account's drives, again not
  // the foreign one.
  ASSERT_TRUE(manager->dismiss(std::vector<std::string>{seeded.personal.to_string(), foreign.namespace_id}).ok());
  auto c = manager->config();
  EXPECT_FALSE(binding(c, seeded.personal)->notice);
  EXPECT_TRUE(binding(c, seeded.team)->notice);
  EXPECT_TRUE(c.find(server(), foreign.account, foreign.namespace_id)->notice);
  ASSERT_TRUE(manager->dismiss(std::nullopt).ok());
  EXPECT_TRUE(manager->status().new_drives.empty());
  EXPECT_TRUE(manager->config().find(server(), foreign.account, foreign.namespace_id)->notice);

  ASSERT_TRUE(manager->finish_setup().ok());
  // A second call must not record the account twice; the file is loaded afresh to check what was
  // written, not what is in memory.
  ASSERT_TRUE(manager->finish_setup().ok());
  EXPECT_EQ(folders::SyncConfig::load(data() / "sync.json", root()).config.set_up.size(), 1u);

  // The values alternate, so two neighbouring switches exchanged on the way to the file would be
  // noticed.
  folders::Switches off{false, true, false, true, false};
  ASSERT_TRUE(manager->set_notifications(off).ok());
  EXPECT_EQ(manager->notifications(), off);
  EXPECT_EQ(folders::SyncConfig::load(data() / "sync.json", root()).config.notifications, off);

  EXPECT_EQ(manager->synced_folder(seeded.team.to_string()), team_dir().string());
  EXPECT_EQ(manager->folder_of(seeded.team.to_string()), team_dir());
  // Without a drive, or with an unknown one, the sync root is the folder to open.
  EXPECT_EQ(manager->folder_of(std::nullopt), root());
  EXPECT_EQ(manager->folder_of(NamespaceId().to_string()), root());

  // Without a session nothing is listed; the sync root still is.
  session->set_present(false);
  // With no user every binding is skipped and set_up is false, while base comes from the manager's
  // own root and needs no session.
  view = manager->drives();
  EXPECT_TRUE(view.drives.empty());
  EXPECT_FALSE(view.set_up);
  EXPECT_EQ(view.base, root().string());
}

}  // namespace
}  // namespace drive::sync::testing
