// The updater end to end against the contract service: phases of a check,
// the pending download, channel changes, installation with its hooks, the
// busy flag, a blank key, the schedule and the page commands.
#include "update/update_fixture.h"

#include <sys/stat.h>

#include "desktop/update/update_commands.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;

using fake::Endpoint;
using testing::read_file;
using testing::write_file;
using Tag = Phase::Tag;
using Tags = std::vector<std::string>;

// Sync calls and restarts go into one list, so a test can compare their order across both. The
// list is guarded by calls_mu because an install may run on another thread than the test.
class UpdaterFlow : public testing::UpdateRig {
 protected:
  // Sync control that records its calls, in order.
  void record_sync() {
    // Durations are noted in whole seconds, so a limit of one minute reads "quiesce 60".
    sync.quiesce = [this](Duration d) { note("quiesce " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count())); };
    sync.stop_within = [this](Duration d) { note("stop " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count())); };
    sync.start = [this] { note("start"); };
  }
  void note(std::string what) {
    std::lock_guard lock(calls_mu);
    sync_calls.push_back(std::move(what));
  }
  std::vector<std::string> calls_made() {
    std::lock_guard lock(calls_mu);
    return sync_calls;
  }
  fs::path appimage() const { return tmp.path() / "app" / "Ulo_Drive.AppImage"; }
  // Writes the file an install will replace and points APPIMAGE at it, which makes self_updating()
  // true. The mode is set by chmod so that the umask has no say in it.
  void as_appimage(const std::string& content = "old build", mode_t mode = 0750) {
    write_file(appimage(), content);
    ::chmod(appimage().c_str(), mode);
    ::setenv("APPIMAGE", appimage().c_str(), 1);
  }
  // Restarts are recorded, with what the AppImage held at that moment.
  void record_restart() {
    seams.restart = [this](const fs::path& path) -> Status {
      std::lock_guard lock(calls_mu);
      sync_calls.push_back("restart");
      // Reading the file inside the restart call shows that the new build was in place before the
      // restart was asked for.
      restarted_with = read_file(path);
      restarted.notify_all();
      return ok();
    };
  }
  // Threads run their body at once on the calling thread.
  void inline_threads() {
    seams.thread = [](const std::string&, ThreadBody body) -> Result<std::thread> {
      body();
      // check_soon() detaches the thread it gets, and detaching an empty std::thread throws, so a
      // real thread with nothing to do is handed back.
      return std::thread([] {});
    };
  }
  bool wait_restart() {
    std::unique_lock lock(calls_mu);
    // The file content doubles as the signal, so the AppImage must not be empty in tests that wait
    // here. After 60 s without a restart the result is false.
    return restarted.wait_for(lock, std::chrono::seconds(60), [&] { return !restarted_with.empty(); });
  }

  std::mutex calls_mu;
  std::condition_variable restarted;
  std::vector<std::string> sync_calls;
  std::string restarted_with;
};

// Takes one updater through many checks in a row. That works because upToDate, failed and manual
// all let the next check run, while ready would stop it.
TEST_F(UpdaterFlow, OutcomesOfACheck) {
  auto updater = make();

  updater->check_blocking();
  EXPECT_EQ(published.tags(), (Tags{"checking", "upToDate"})) << "204: no update";
  EXPECT_TRUE(updater->status().last_checked_at);
  const std::string target = service->last_update_target();
  // The query is compared up to the install id, which is checked by itself against the
  // preferences.
  EXPECT_EQ(target.substr(0, target.find("&install=")),
            "/v1/desktop/update?platform=linux-x86_64&version=1.2.3&channel=stable");
  // "&install=" is nine characters long, so adding 9 leaves just the id.
  EXPECT_EQ(target.substr(target.find("&install=") + 9), prefs->get().install_id);

  // Each injected reply serves one check, and the status code must show up in the failure message.
  for (int status : {404, 500}) {
    published.clear();
    service->inject(Endpoint::DesktopUpdate, fake::Fault::reply(fake::Answer{static_cast<std::uint16_t>(status), "x", "", std::nullopt}));
    updater->check_blocking();
    EXPECT_EQ(published.tags(), (Tags{"checking", "failed"})) << status;
    EXPECT_NE(updater->status().phase.message.find(std::to_string(status)), std::string::npos);
  }

  struct Case {
    const char* name;
    json::Json extra;
    const char* tag;
  };
  // Each row changes one or two fields of an offer of 1.2.4 to a 1.2.3 installation. A malformed
  // answer fails, while a well-formed offer that does not apply counts as upToDate. Version 1.2.2
  // shows the difference rollback makes: refused without it, accepted with it.
  const Case cases[] = {
      {"notes null", {{"notes", nullptr}}, "failed"},
      {"channel unknown", {{"channel", "nightly"}}, "failed"},
      {"same version", {{"version", "1.2.3"}}, "upToDate"},
      {"beta offer to a stable user", {{"channel", "beta"}}, "upToDate"},
      {"package over http off loopback", {{"url", "http://example.test/p.tar.gz"}}, "upToDate"},
      {"older without rollback", {{"version", "1.2.2"}}, "upToDate"},
      {"newer with rollback", {{"rollback", true}}, "upToDate"},
      {"no package location", {{"url", 1}}, "failed"},
      {"accepted without APPIMAGE", json::Json::object(), "manual"},
      {"older with rollback", {{"version", "1.2.2"}, {"rollback", true}}, "manual"},
  };
  for (const auto& c : cases) {
    // No package is published under this name; the accepted rows end at manual before one would be
    // fetched.
    offer("1.2.4", "p", "c2ln", c.extra);
    published.clear();
    updater->check_blocking();
    EXPECT_EQ(published.tags(), (Tags{"checking", c.tag})) << c.name;
  }
  EXPECT_EQ(calls(Endpoint::Package), 0u) << "nothing is downloaded without APPIMAGE";

  // A body that is not JSON ends as a failed phase and does not throw out of the check.
  fake::Served unreadable;
  unreadable.body = "{not json";
  service->set_update_answer(unreadable);
  published.clear();
  updater->check_blocking();
  EXPECT_EQ(published.tags(), (Tags{"checking", "failed"}));
}

TEST_F(UpdaterFlow, ManualCarriesVersionAndRequired) {
  auto updater = make();
  offer("1.2.4", "p", "c2ln", {{"required", true}});
  updater->check_blocking();
  const auto s = updater->status();
  ASSERT_EQ(s.phase.tag, Tag::Manual);
  EXPECT_EQ(s.phase.version, "1.2.4");
  EXPECT_TRUE(s.phase.required);
  json::Json j = s;
  // The text is compared from the "phase" key to the closing brace, so this also fixes the field
  // order and shows that version and required sit beside the phase, not inside an object of their
  // own.
  EXPECT_EQ(j.dump().substr(j.dump().find("\"phase\"")), R"("phase":"manual","version":"1.2.4","required":true})");
}

// The variable's presence decides between manual and a download, so an empty value still takes the
// check to ready.
TEST_F(UpdaterFlow, AnEmptyAppImageVariableStillDownloads) {
  ::setenv("APPIMAGE", "", 1);
  auto updater = make();
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  EXPECT_EQ(published.tags(), (Tags{"checking", "downloading", "ready"}));
  EXPECT_EQ(calls(Endpoint::Package), 1u);
  const auto s = updater->status();
  EXPECT_EQ(s.phase, Phase::ready("1.2.4", "notes of 1.2.4", false, false));
  EXPECT_EQ(updater->ready_version(), "1.2.4");

  // Ready: no further check runs.
  updater->check_blocking();
  // The count stays at 1 because check_blocking() returns on Ready before it asks the service.
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 1u);
}

TEST_F(UpdaterFlow, TheInsecureBaseFailsBeforeChecking) {
  for (const char* base : {"http://127.0.0.2:9", "http://api.example.test", "::not a url::"}) {
    auto updater = make(keys.public_key(), base);
    published.clear();
    updater->check_blocking();
    // There is no "checking" before "failed": the base is judged before that phase is published.
    EXPECT_EQ(published.tags(), (Tags{"failed"})) << base;
    EXPECT_EQ(updater->status().phase.message, "Insecure");
  }
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 0u);
}

TEST_F(UpdaterFlow, ABlankKeyIsDisabledForGood) {
  std::atomic<int> threads{0};
  // Counts the threads asked for and then passes the call on, so a schedule thread would be
  // started as usual and be seen here.
  seams.thread = [&](const std::string& name, ThreadBody body) {
    ++threads;
    return counted_threads()(name, std::move(body));
  };
  auto updater = make(" \n\t");
  EXPECT_EQ(updater->status().phase.tag, Tag::Disabled);
  updater->start();
  updater->check_blocking();
  EXPECT_EQ(threads.load(), 0) << "no schedule thread";
  // Called directly, past the guard in check_blocking(), check_once() answers Disabled by itself.
  EXPECT_TRUE(updater->check_once().ok());
  EXPECT_EQ(updater->check_once()->tag, Tag::Disabled);
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 0u);
  EXPECT_TRUE(published.tags().empty());
  const auto& rows = update_command_rows();
  EXPECT_EQ(desktop::run(rows.at(0), updater, nullptr).value.at("phase"), "disabled");
}

// The listener runs inside the first check, while its busy flag is set. It first starts a nested
// check, which must return without publishing, and then throws, which takes the outer check down
// with it.
TEST_F(UpdaterFlow, ABusyCheckIsSkippedAndAThrowingCheckClearsTheFlag) {
  auto updater = make();
  int nested = 0;
  bool throw_once = true;
  updater->on_change([&](const UpdateStatus& s) {
    if (s.phase.tag != Tag::Checking) return;
    // The counter limits nesting to the first check: it is 0 then and 1 when the second check
    // publishes.
    if (nested++ == 0) updater->check_blocking();  // finds the busy flag set
    if (throw_once) {
      throw_once = false;
      throw std::runtime_error("listener failed");
    }
  });
  EXPECT_THROW(updater->check_blocking(), std::runtime_error);
  // The exception leaves check_blocking() before an outcome is set, so "checking" is the last
  // phase published.
  EXPECT_EQ(published.tags(), (Tags{"checking"}));
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 0u);
  // The time is recorded on the way out of a throwing check too.
  EXPECT_TRUE(updater->status().last_checked_at);

  updater->check_blocking();
  // The list was not cleared, so its first entry is from the check that threw. The second check
  // reaching the service shows that the flag was cleared.
  EXPECT_EQ(published.tags(), (Tags{"checking", "checking", "upToDate"}));
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 1u);
}

TEST_F(UpdaterFlow, ChangingTheChannelDropsAReadyPackageAndChecksAgain) {
  ::setenv("APPIMAGE", "", 1);
  auto updater = make();
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready);
  // With the offer withdrawn, the check after the channel change ends at upToDate and leaves no
  // new package.
  service->set_update_answer(std::nullopt);
  published.clear();

  const auto& rows = update_command_rows();
  auto reply = desktop::run(rows.at(3), updater, {{"channel", "beta"}});
  EXPECT_TRUE(reply.resolved());
  // The command starts its check through check_soon(), which may still be running on its own
  // thread when the reply is back.
  ASSERT_TRUE(published.wait_for(Tag::UpToDate));
  const auto tags = published.tags();
  ASSERT_GE(tags.size(), 1u);
  // The reset to idle is published before the new check is started, so it comes first.
  EXPECT_EQ(tags.front(), "idle");
  EXPECT_EQ(published.last()->channel, desktop::Channel::Beta);
  EXPECT_EQ(prefs->get().channel, desktop::Channel::Beta);
  // The closing "&" makes the whole value match, not just its beginning.
  EXPECT_NE(service->last_update_target().find("&channel=beta&"), std::string::npos);

  // The dropped package is not installed at exit.
  as_appimage("old build");
  updater->install_on_exit();
  EXPECT_EQ(read_file(appimage()), "old build");

  // An unknown channel name and a missing argument are both turned down by the command.
  EXPECT_FALSE(desktop::run(rows.at(3), updater, {{"channel", "nightly"}}).resolved());
  EXPECT_FALSE(desktop::run(rows.at(3), updater, nullptr).resolved());
}

TEST_F(UpdaterFlow, InstallOnExitReplacesTheFileWithoutRestart) {
  record_restart();
  // Mode 0751 differs from the helper's default 0750, so the check below shows that the replaced
  // file's own mode was carried over.
  as_appimage("old build", 0751);
  auto updater = make();
  updater->install_on_exit();  // nothing pending: nothing happens
  EXPECT_EQ(read_file(appimage()), "old build");

  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready);
  published.clear();
  updater->install_on_exit();
  EXPECT_EQ(read_file(appimage()), "new build");
  struct stat st {};
  ASSERT_EQ(::stat(appimage().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions to compare.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_TRUE(published.tags().empty()) << "the phase is not changed";
  EXPECT_TRUE(calls_made().empty()) << "no restart, no sync calls";
  for (const auto& e : fs::directory_iterator(appimage().parent_path()))
    EXPECT_EQ(e.path().filename(), "Ulo_Drive.AppImage") << "no temporary file left";
}

// The package waits in a file of the update folder, not in memory, until
// it is installed; what an earlier run left there is removed at start. An
// answer over its cap fails the check.
TEST_F(UpdaterFlow, ThePackageWaitsInTheUpdateFolderAndAnswersAreCapped) {
  as_appimage("old build");
  const fs::path folder = tmp.path() / "update-0";  // the first updater's
  // Written before make(), because the updater's constructor is what clears the folder.
  write_file(folder / "download-left", "from an earlier run");
  auto updater = make();
  EXPECT_FALSE(fs::exists(folder / "download-left"));

  // The notes alone are as long as the cap, so the fields around them push the answer over it.
  offer("1.2.4", "p", "c2ln", {{"notes", std::string(Updater::kManifestCap, 'n')}});
  updater->check_blocking();
  EXPECT_EQ(published.tags(), (Tags{"checking", "failed"}));
  EXPECT_NE(updater->status().phase.message.find("is larger than"), std::string::npos)
      << updater->status().phase.message;

  // A failed phase does not block the next check, so the same updater can go on to download.
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());  // the failed check left none
  ASSERT_EQ(files.size(), 1u);
  // The waiting file is the package as published, still packed.
  EXPECT_EQ(read_file(files[0]), read_file(tmp.path() / "p"));
  updater->install_on_exit();
  EXPECT_EQ(read_file(appimage()), "new build");
  // Installing takes the package out of the folder as well.
  EXPECT_TRUE(fs::is_empty(folder));

}

TEST_F(UpdaterFlow, ARequiredUpdateInstallsByItself) {
  record_sync();
  record_restart();
  as_appimage("old build");
  auto updater = make();
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"), {{"required", true}});
  // The test makes no install call of its own: check_blocking() sees a ready and required outcome
  // and calls install_now().
  updater->check_blocking();
  ASSERT_TRUE(wait_restart());
  EXPECT_EQ(restarted_with, "new build");
  // Sync is brought to rest before the restart, and "start" is absent because the install
  // succeeded.
  EXPECT_EQ(calls_made(), (std::vector<std::string>{"quiesce 60", "stop 5", "restart"}));
  const auto tags = published.tags();
  EXPECT_EQ(tags, (Tags{"checking", "downloading", "ready", "installing"}));
}

// The package is properly signed but holds two AppImages, so it passes the check and fails when it
// is installed.
TEST_F(UpdaterFlow, AFailedInstallReportsAndStartsSyncAgain) {
  inline_threads();
  record_sync();
  record_restart();
  as_appimage("old build");
  auto updater = make();
  const std::string bytes = testing::make_package(tmp.path(), {{"a.AppImage", "1"}, {"b.AppImage", "2"}});
  write_file(tmp.path() / "two", bytes);
  service->put_package("two", bytes);
  // The signature is made from the file on disk, so the bytes must be written there first.
  offer("1.2.4", "two", keys.sign(tmp.path() / "two", testing::version_comment("1.2.4")));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready);

  const auto& rows = update_command_rows();
  published.clear();
  // The command resolves although the install fails; the failure is told through the phase. With
  // inline threads the install is over when the command returns.
  EXPECT_TRUE(desktop::run(rows.at(2), updater, nullptr).resolved());
  EXPECT_EQ(published.tags(), (Tags{"installing", "failed"}));
  EXPECT_NE(updater->status().phase.message.find("more than one AppImage"), std::string::npos);
  EXPECT_EQ(read_file(appimage()), "old build");
  // After the failure sync is started again, where a success would have ended in "restart".
  EXPECT_EQ(calls_made(), (std::vector<std::string>{"quiesce 60", "stop 5", "start"}));

  // The pending download is gone; a later check downloads anew.
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  EXPECT_EQ(updater->status().phase.tag, Tag::Ready);
  // One download for the package with two AppImages and one for the good package.
  EXPECT_EQ(calls(Endpoint::Package), 2u);
}

TEST_F(UpdaterFlow, InstallWithoutAPendingDownloadFails) {
  inline_threads();
  record_sync();
  record_restart();
  auto updater = make();
  updater->install_now();  // not ready: nothing at all
  EXPECT_TRUE(published.tags().empty());
  EXPECT_TRUE(calls_made().empty());
  // Sets the phase by hand with no package behind it, which gets install_now() past its ready
  // check.
  updater->set(Phase::ready("9.9.9", "", false, false));
  published.clear();
  updater->install_now();
  EXPECT_EQ(published.tags(), (Tags{"installing", "failed"}));
  EXPECT_EQ(updater->status().phase.message, "no update downloaded");
  // Sync had already been stopped when the missing package was noticed, so it has to be started
  // again.
  EXPECT_EQ(calls_made(), (std::vector<std::string>{"quiesce 60", "stop 5", "start"}));
}

// New files cannot be created in /proc, even by root, so the test does not depend on who runs it.
// The check still reaches ready, as the download goes to the update folder.
TEST_F(UpdaterFlow, AFolderThatCannotBeWrittenFailsTheInstall) {
  record_sync();
  record_restart();
  ::setenv("APPIMAGE", "/proc/Ulo_Drive.AppImage", 1);
  auto updater = make();
  offer("1.2.4", "p", publish("p", "new build", "1.2.4"));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Tag::Ready);
  updater->install_now();
  // The install may run on a thread of its own, so the test waits for the phase.
  ASSERT_TRUE(published.wait_for(Tag::Failed));
  EXPECT_NE(updater->status().phase.message.find("cannot write beside /proc/Ulo_Drive.AppImage"), std::string::npos)
      << updater->status().phase.message;
}

TEST_F(UpdaterFlow, EverySetPublishesToThePageAndEachListenerInOrder) {
  auto updater = make();
  std::vector<int> order;
  updater->on_change([&](const UpdateStatus&) { order.push_back(1); });
  updater->on_change([&](const UpdateStatus&) { order.push_back(2); });
  updater->set(Phase::of(Tag::UpToDate));
  // The same phase is set twice on purpose: repeats are published too, not filtered out.
  updater->set(Phase::of(Tag::UpToDate));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
  std::lock_guard lock(events_mu);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "update://status");
  // lastCheckedAt is null because set() does not record a time; a finished check does.
  EXPECT_EQ(events[0].second.dump(), R"({"currentVersion":"1.2.3","channel":"stable","lastCheckedAt":null,"phase":"upToDate"})");
}

// A manual clock that remembers the deadlines waited for.
class WatchedClock final : public Clock {
 public:
  Instant now() const override { return inner.now(); }
  std::int64_t wall_ms() const override { return inner.wall_ms(); }
  void sleep_for(Duration d) override { inner.sleep_for(d); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline) override {
    {
      std::lock_guard guard(mu);
      // A wait may be entered again for the same deadline after a wake-up, so equal neighbours
      // count once. The guard ends before the inner wait, or deadline() would be blocked while the
      // updater sleeps.
      if (deadlines.empty() || deadlines.back() != deadline) deadlines.push_back(deadline);
    }
    inner.wait_until(cv, lock, deadline);
  }
  // Waits (real time) until `n` deadlines were waited for; the last one.
  std::optional<Instant> deadline(std::size_t n) {
    for (int i = 0; i < 60000; ++i) {
      {
        std::lock_guard guard(mu);
        if (deadlines.size() >= n) return deadlines[n - 1];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }
  ManualClock inner;
  std::mutex mu;
  std::vector<Instant> deadlines;
};

TEST_F(UpdaterFlow, TheScheduleChecksAfterAMinuteThenEverySixHoursPlusTheDelay) {
  // An installation id whose delay is 7 s.
  write_file(tmp.path() / "p2.json", R"({"channel":"stable","installId":"0190f3a2-7b1c-7def-8123-45670000070F"})");
  // The preferences are replaced before make(), since start() works out the delay from the
  // installation id they hold.
  prefs = desktop::Prefs::load(tmp.path() / "p2.json");
  auto clock = std::make_shared<WatchedClock>();
  seams.clock = clock;
  auto updater = make();
  updater->start();

  auto first = clock->deadline(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first - clock->inner.start(), std::chrono::seconds(60));
  // The test moves on once the thread is known to be waiting for this deadline, and the jump ends
  // that wait.
  clock->inner.advance_to(*first);
  ASSERT_TRUE(published.wait_for(Tag::UpToDate));
  auto second = clock->deadline(2);
  ASSERT_TRUE(second);
  // The manual clock stands still during the check, so the gap is exactly 21600 + 7 = 21607 s.
  EXPECT_EQ(*second - *first, std::chrono::seconds(21600 + 7));
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 1u);

  // Cleared before the clock moves, or the wait below would be met by the first check's upToDate.
  published.clear();
  clock->inner.advance_to(*second);
  ASSERT_TRUE(published.wait_for(Tag::UpToDate));
  EXPECT_EQ(calls(Endpoint::DesktopUpdate), 2u);
  // The schedule thread holds a reference to the updater, so letting go of the test's own pointer
  // would not end it.
  updater->stop();  // the wait ends at once
}

}  // namespace
}  // namespace drive::update
