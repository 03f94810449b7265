// Installing while the real sync manager syncs the seeded drives: sync is
// paused, then stopped, before the AppImage changes, and runs again when
// the installation fails.
#include "desktop/sync/sync_rig.h"

#include <sys/stat.h>

#include "update/update_fixture.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using Tag = Phase::Tag;

class InstallWithSync : public sync::testing::SyncRig {
 protected:
  void SetUp() override {
    SyncRig::SetUp();
    appimage = tmp.path() / "app" / "Ulo_Drive.AppImage";
    write_file(appimage, "old build");
    ::chmod(appimage.c_str(), 0754);
    ::setenv("APPIMAGE", appimage.c_str(), 1);
    set_up_before();
    make();
    // What sync looked like, and what the AppImage held, at every status.
    manager->on_status([this](const sync::SyncStatus& s) {
      std::lock_guard lock(seen_mu);
      bool paused = false;
      for (const auto& ns : s.namespaces) paused = paused || ns.state == SyncState::Paused;
      seen.push_back({paused, s.namespaces.empty(), read_file(appimage)});
    });
    manager->start();
    // Sync has to be settled first, so that the files written next are new work and the runner has
    // something to do when the installation begins.
    ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
    // Work for the runner while the installation begins.
    const auto drive = status_of(seeded.personal);
    ASSERT_TRUE(drive && !drive->folder.empty());
    for (int i = 0; i < 20; ++i)
      sync::testing::write_file(fs::path(drive->folder) / ("f" + std::to_string(i)), std::string(70000, 'a'));
  }
  void TearDown() override {
    if (updater) updater->stop();
    // APPIMAGE is read on the install thread, so it is unset after the updater has been stopped
    // and its threads dealt with, not before.
    threads.ended("update-install");
    threads.ended("update-check");
    ::unsetenv("APPIMAGE");
    SyncRig::TearDown();
  }

  // Puts a signed package on the fake service, announces it as 1.2.4 and builds an updater at
  // 1.2.3 that would take it. The version stands in the answer and in the signature's comment, and
  // the two must agree, because Updater::install checks them through signed_version_is.
  std::shared_ptr<Updater> make_updater(const std::string& package) {
    const auto file = tmp.path() / "package";
    write_file(file, package);
    service->put_package("p", package);
    json::Json body = {{"version", "1.2.4"},
                       {"notes", ""},
                       {"url", service->address() + "/v1/desktop/packages/p"},
                       {"signature", keys.sign(file, testing::version_comment("1.2.4"))}};
    fake::Served s;
    s.body = body.dump();
    service->set_update_answer(s);
    UpdaterSeams seams;
    // Nothing is restarted: the hook records the file and the runners at that moment and returns
    // success, on which install_thread returns and leaves the phase at installing.
    seams.restart = [this](const fs::path& path) -> Status {
      std::lock_guard lock(seen_mu);
      struct stat st {};
      ::stat(path.c_str(), &st);
      at_restart = Restarted{read_file(path), manager->running(), st.st_mode & 07777u, st.st_ino};
      steps.push_back("restart");
      restarted.notify_all();
      return ok();
    };
    seams.thread = threads.starter();
    prefs = desktop::Prefs::load(tmp.path() / "preferences.json");
    // The real manager's control, with what sync and the file looked like
    // around each step.
    SyncControl real = sync_control(manager);
    // quiesce is noted before the real call and stopped after it, so the first view shows sync
    // still running and the second shows it stopped.
    SyncControl watched{
        [this, real](Duration d) {
          note("quiesce", true);
          real.quiesce(d);
        },
        [this, real](Duration d) {
          real.stop_within(d);
          note("stopped", false);
        },
        [this, real] {
          note("start", false);
          real.start();
        }};
    updater = Updater::create({server(), "1.2.3", keys.public_key(), tmp.path() / "update"}, prefs, watched, seams);
    updater->on_change(published.listener());
    return updater;
  }

  void note(const char* step, bool before) {
    std::lock_guard lock(seen_mu);
    steps.push_back(step);
    step_views.push_back({before, manager->running().empty(), read_file(appimage)});
  }

  // The two lists fill these fields differently: in seen, stopped means a status without
  // namespaces; in step_views it means that no runner is left, and paused just holds the before
  // flag of note.
  struct Seen {
    bool paused;
    bool stopped;
    std::string appimage;
  };
  struct Restarted {
    std::string content;
    std::vector<std::string> running;
    unsigned mode;
    ino_t inode;
  };
  fs::path appimage;
  testing::KeyPair keys{tmp.path() / "keys"};
  std::shared_ptr<desktop::Prefs> prefs;
  std::shared_ptr<Updater> updater;
  testing::Published published;
  // Guards seen, steps, step_views and at_restart, which the callbacks fill while the test waits.
  std::mutex seen_mu;
  std::condition_variable restarted;
  std::vector<Seen> seen;
  std::vector<std::string> steps;
  std::vector<Seen> step_views;
  std::optional<Restarted> at_restart;
};

TEST_F(InstallWithSync, SyncIsPausedThenStoppedBeforeTheFileChanges) {
  struct stat before {};
  ASSERT_EQ(::stat(appimage.c_str(), &before), 0);
  make_updater(testing::make_package(tmp.path(), {{"Ulo_Drive.AppImage", "new build"}}));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready) << updater->status().phase.message;
  {
    std::lock_guard lock(seen_mu);
    // Statuses from the set-up and the check do not matter here; those collected from now on are
    // compared with the old file below.
    seen.clear();
  }
  updater->install_now();
  std::unique_lock lock(seen_mu);
  ASSERT_TRUE(restarted.wait_for(lock, std::chrono::seconds(120), [&] { return at_restart.has_value(); }));
  EXPECT_EQ(at_restart->content, "new build");
  EXPECT_TRUE(at_restart->running.empty()) << "every runner stopped before the restart";
  EXPECT_EQ(at_restart->mode, 0754u);
  // A rename puts a new inode under the old name; a process that runs from the old file keeps its
  // content.
  EXPECT_NE(at_restart->inode, before.st_ino) << "replaced by a rename, not rewritten in place";

  EXPECT_EQ(steps, (std::vector<std::string>{"quiesce", "stopped", "restart"}));
  // The restart hook adds to steps but not to step_views, so there are three steps and two views.
  ASSERT_EQ(step_views.size(), 2u);
  EXPECT_FALSE(step_views[0].stopped) << "sync was running when the installation began";
  EXPECT_TRUE(step_views[1].stopped) << "every runner stopped after stop_within";
  for (const auto& v : step_views) EXPECT_EQ(v.appimage, "old build");
  // Every status sync published meanwhile saw the old file.
  for (const auto& v : seen) EXPECT_EQ(v.appimage, "old build");
  bool stopped_seen = false;
  for (const auto& v : seen) stopped_seen = stopped_seen || v.stopped;
  EXPECT_TRUE(stopped_seen) << "the stop was published";
  EXPECT_EQ(published.tags().back(), "installing");
}

TEST_F(InstallWithSync, AFailedInstallRunsSyncAgain) {
  make_updater(testing::make_package(tmp.path(), {{"README", "no AppImage here"}}));
  // The package is validly signed, so the check reaches Ready; the missing AppImage comes to light
  // when install_package looks for it.
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready) << updater->status().phase.message;
  updater->install_now();
  ASSERT_TRUE(published.wait_for(Tag::Failed, std::chrono::seconds(120)));
  EXPECT_NE(updater->status().phase.message.find("no AppImage"), std::string::npos);
  // install_thread publishes the failed phase before it calls start, so the steps are read after
  // sync has reported UpToDate again, not right after the failure.
  EXPECT_TRUE(wait_state(seeded.personal, SyncState::UpToDate)) << "sync runs again";
  EXPECT_EQ(read_file(appimage), "old build");
  std::lock_guard lock(seen_mu);
  EXPECT_FALSE(at_restart);
  EXPECT_EQ(steps, (std::vector<std::string>{"quiesce", "stopped", "start"}));
}

}  // namespace
}  // namespace drive::update
