// The command table over the real CoreState: one table of 46 names, exact
// names, the answering thread of each row, the table's own rejections and
// the argument reading, and a failed pooled task.
#include "app/app_fixture.h"

#include <condition_variable>
#include <future>
#include <set>
#include <thread>

#include "app/command_rows.h"
#include "app/command_table.h"
#include "desktop/shell/panic.h"

namespace drive::app::testing {
namespace {

using desktop::Reply;

// A reply together with the thread its responder ran on, which is how the tests tell Main rows
// from Pool rows.
struct Answer {
  Reply reply;
  std::thread::id thread;
};

class TableTest : public AppTest {
 public:
  void SetUp() override {
    // Runs first because it sets the folders and the service address in the environment that the
    // core opens with.
    AppTest::SetUp();
    core = open();
    ASSERT_TRUE(core);
    login = std::make_shared<AutostartEntry>(dir / "autostart", "/usr/bin/ulo-drive");
    // The remaining members keep their defaults: fresh link and drop stores, and no shell, so
    // tray_set_labels gets a null one.
    services = RowServices{core, handle, login, "0.1.0"};
  }
  void TearDown() override {
    // `core` is empty when opening failed, and TearDown runs even then.
    if (core) core->sync->stop();
  }
  void install() { table.install(services); }
  // Dispatches and waits for the answer, wherever it comes from.
  Answer call(const std::string& name, const json::Json& args = json::Json::object()) {
    return call(table, name, args);
  }
  Answer call(CommandTable& on, const std::string& name, const json::Json& args = json::Json::object()) {
    // Shared because the responder is copied on its way to a Pool row or the held list, and a
    // promise can only be moved.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    EXPECT_TRUE(on.dispatch(name, args, [promise](Reply r) { promise->set_value({std::move(r), std::this_thread::get_id()}); }))
        << name;
    // Once services are installed, a Main row has answered before dispatch returns, so this wait
    // matters for Pool rows.
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(90)), std::future_status::ready) << name;
    return answered.get();
  }

  std::shared_ptr<CoreState> core;
  std::shared_ptr<AutostartEntry> login;
  RowServices services;
  // Declared before the table, which keeps a reference to it: members are destroyed in reverse
  // order, so the pool outlives the table.
  shell::BlockingPool pool;
  CommandTable table{pool};
};

TEST_F(TableTest, ExactNamesOnly) {
  install();
  EXPECT_EQ(CommandTable::names().size(), 46u);
  // Near misses in case, spacing and separator, the empty name and a plugin-style name: the lookup
  // neither trims nor folds case, and a refused call leaves its responder untouched.
  for (const char* name : {"App_info", "app_info ", " app_info", "SYNC_STATUS", "sync-status", "", "plugin:app|version"}) {
    bool answered = false;
    EXPECT_FALSE(table.dispatch(name, json::Json::object(), [&](Reply) { answered = true; })) << name;
    EXPECT_FALSE(answered);
  }
}

// Empty arguments are enough here. A row that rejects them still answers from its own thread,
// since arguments are read inside the job.
TEST_F(TableTest, ThirtyAnswerOnTheMainThreadSixteenOnThePool) {
  install();
  int main_rows = 0;
  int pool_rows = 0;
  for (const auto& name : CommandTable::names()) {
    Answer a = call(name);
    const bool on_main = a.thread == std::this_thread::get_id();
    // The observed thread has to match the row's declaration; the 30 and 16 counted below make up
    // the 46 names.
    EXPECT_EQ(on_main, !CommandTable::pooled(name)) << name;
    (on_main ? main_rows : pool_rows) += 1;
  }
  EXPECT_EQ(main_rows, 30);
  EXPECT_EQ(pool_rows, 16);
}

// The page may ask before the core is open: its calls wait, then answer as
// they would have after, in the order they came, on their rows' threads.
TEST_F(TableTest, CallsBeforeTheCoreOpensAnswerOnceItIsInstalled) {
  // Needs no lock: the calls made through `ask` are for Main rows, which answer on this thread.
  // The Pool call between them gets a promise instead.
  std::vector<std::pair<std::string, Reply>> got;
  auto ask = [&](const std::string& name, json::Json args) {
    EXPECT_TRUE(table.dispatch(name, args, [&got, name](Reply r) { got.emplace_back(name, std::move(r)); })) << name;
  };
  auto pooled = std::make_shared<std::promise<Reply>>();
  auto pooled_answer = pooled->get_future();
  ask("notifications_get", json::Json::object());
  EXPECT_TRUE(table.dispatch("session_has", json::Json::object(), [pooled](Reply r) { pooled->set_value(std::move(r)); }));
  ask("launch_at_login_set", json::Json::object());
  EXPECT_TRUE(got.empty()) << "answered before the core was open";
  EXPECT_EQ(pooled_answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_FALSE(table.dispatch("no_such_command", json::Json::object(), [](Reply) {}));

  install();
  // No waiting is needed for these two, as install runs held Main rows before it returns.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "notifications_get");
  EXPECT_EQ(got[0].second.value, (json::Json{{"conflicts", true}, {"errors", true}, {"quota", true}, {"updates", true},
                                             {"server", true}}));
  // The missing argument is reported only now: a held call has just its name checked on arrival.
  EXPECT_EQ(got[1].second.rejection,
            "command launch_at_login_set is missing the required argument \"enabled\"");
  ASSERT_EQ(pooled_answer.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  const Reply has = pooled_answer.get();
  EXPECT_FALSE(has.rejection);
  // False because this test stored no session; the fixture writes one only when store_session is
  // called.
  EXPECT_EQ(has.value, false);
}

TEST_F(TableTest, ArgumentsAreReadBeforeTheBodyRuns) {
  install();
  struct Case {
    std::string name;
    json::Json args;
    std::optional<std::string> rejection;  // none: resolved with `value`
    json::Json value = nullptr;
  };
  // The order matters, since all cases share one core. Setting the channel to beta shows up in the
  // later update_status, and a switch list of one `false` turns off conflicts and leaves the other
  // four true in the next notifications_get. A null for a required argument counts as missing,
  // while a wrong type or a spelling such as `Beta` is invalid.
  const std::vector<Case> cases = {
      {"launch_at_login_set", json::Json::object(), "command launch_at_login_set is missing the required argument \"enabled\""},
      {"launch_at_login_set", {{"enabled", nullptr}}, "command launch_at_login_set is missing the required argument \"enabled\""},
      {"session_adopt", {{"refreshToken", nullptr}}, "command session_adopt is missing the required argument \"refreshToken\""},
      {"session_store", {{"session", {{"accessToken", "a"}}}}, "command session_store: invalid argument \"session\""},
      {"update_set_channel", {{"channel", "Beta"}}, "command update_set_channel: invalid argument \"channel\""},
      {"update_set_channel", {{"channel", "beta"}}, std::nullopt},
      {"session_refresh", {{"stale", nullptr}}, std::nullopt},  // optional null = absent; no session: null
      {"drop_read", {{"id", "0"}}, "Unknown"},
      {"drop_read", {{"id", 0}}, "command drop_read: invalid argument \"id\""},
      {"notification_show", {{"id", "a"}, {"title", "t"}, {"body", "b"}}, std::nullopt, false},
      {"drops_take", json::Json::object(), std::nullopt, json::Json::array()},
      {"deep_link_take", nullptr, std::nullopt, json::Json::array()},
      {"notifications_set", {{"switches", {false}}}, std::nullopt},
      {"notifications_get", json::Json::object(), std::nullopt,
       {{"conflicts", false}, {"errors", true}, {"quota", true}, {"updates", true}, {"server", true}}},
      {"notifications_set", {{"switches", 5}}, "command notifications_set: invalid argument \"switches\""},
      // The real updater: this build has no release key, and the channel
      // set above went through the shared preferences.
      {"update_status", json::Json::object(), std::nullopt,
       {{"currentVersion", "0.1.0"}, {"channel", "beta"}, {"lastCheckedAt", nullptr}, {"phase", "disabled"}}},
      {"session_wipe", json::Json::object(), std::nullopt},
      {"session_has", json::Json::object(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    Answer a = call(c.name, c.args);
    if (c.rejection) {
      ASSERT_TRUE(a.reply.rejection) << c.name << " " << c.args.dump();
      // rfind from position 0 matches at the start or not at all, so the expected text is a prefix
      // and longer details may follow.
      EXPECT_EQ(a.reply.rejection->rfind(*c.rejection, 0), 0u) << *a.reply.rejection;
    } else {
      EXPECT_FALSE(a.reply.rejection) << c.name << ": " << a.reply.rejection.value_or("");
      EXPECT_EQ(a.reply.value, c.value) << c.name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(login->path()));  // launch_at_login_set never ran
}

TEST_F(TableTest, WithoutAReleaseKeyTheUpdaterNeverAsksTheService) {
  install();
  EXPECT_EQ(call("app_about").reply.value["updatesEnabled"], false);
  EXPECT_FALSE(call("update_check").reply.rejection);
  // Calls the updater directly as well, past the command, so the zero requests below cover both
  // ways in.
  core->updater->check_blocking();
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::DesktopUpdate), 0u);
  EXPECT_EQ(core->updater->status().phase.tag, update::Phase::Tag::Disabled);
}

TEST_F(TableTest, APooledPanicRejectsWithTheTaskTextAndTheProgramGoesOn) {
  // A copy, so the shared table keeps its real device_name row.
  PageRows rows = page_rows();
  std::mutex m;
  std::vector<std::string> reports;
  // The panic is raised on a pool thread, hence the lock. The hook refers to locals of this test
  // and so is cleared at the end.
  shell::set_panic_hook([&](const std::string& r) {
    std::lock_guard lock(m);
    reports.push_back(r);
  });
  // Three lines down is the shell::panic() call whose position the report names; keep that
  // distance when editing between them.
  const int line = __LINE__ + 3;
  for (auto& row : rows)
    if (row.name == "device_name")
      row.body = [](const RowServices&, desktop::Args&) -> Reply { shell::panic(); };
  CommandTable failing(pool, rows);
  // A second table starts without services of its own and would hold the call until this.
  failing.install(services);
  Answer failed = call(failing, "device_name");
  ASSERT_TRUE(failed.reply.rejection);
  const std::string report = std::string("panic at ") + __FILE__ + ":" + std::to_string(line);
  EXPECT_EQ(*failed.reply.rejection, "task panicked: " + report);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(reports, std::vector<std::string>{report});
  }
  // The pool and the table go on.
  EXPECT_EQ(call(failing, "session_token").reply.value, nullptr);
  // Runs on this thread, while session_token before it used the pool, so both paths are tried
  // after the failure.
  EXPECT_EQ(call(failing, "app_info").reply.value["coreVersion"], "0.1.0");
  shell::set_panic_hook({});
}

// The names the page calls, and the sixteen that may block.
TEST_F(TableTest, TheRowsAreThePagesNamesOnTheirThreads) {
  const std::set<std::string> all = {
      "app_info", "app_about", "device_name", "launch_at_login_set", "chunk_file", "drops_take", "drop_read",
      "deep_link_take", "session_has", "session_wipe", "session_store", "session_adopt", "session_token",
      "session_refresh", "session_clear", "sync_status", "sync_pause", "sync_resume", "sync_retry", "sync_refresh",
      "sync_drives", "sync_set_drive", "sync_exclusions", "sync_set_exclusions", "sync_set_new_team_drives",
      "sync_dismiss_notices", "sync_finish_setup", "sync_free_space", "sync_open_folder", "sync_bandwidth",
      "sync_set_bandwidth", "sync_overlays", "sync_set_overlays", "sync_streaming", "sync_set_streaming",
      "sync_set_stream_cache", "cache_report", "cache_clear", "notifications_get", "notifications_set",
      "notification_show", "tray_set_labels", "update_status", "update_check", "update_install",
      "update_set_channel"};
  const std::set<std::string> pooled = {
      "chunk_file", "device_name", "session_has", "session_adopt", "session_token", "session_refresh",
      "session_clear", "sync_set_drive", "sync_exclusions", "sync_set_exclusions", "sync_free_space",
      "sync_streaming", "sync_set_streaming", "sync_set_stream_cache", "cache_report", "cache_clear"};
  const auto& names = CommandTable::names();
  // A set hides repeats; the count of 46 in ExactNamesOnly and the constructor's duplicate check
  // cover those.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), all);
  for (const auto& name : names) EXPECT_EQ(CommandTable::pooled(name), pooled.count(name) != 0) << name;
}

TEST_F(TableTest, TwoRowsOfOneNameAreRefused) {
  auto row = [](desktop::Runs runs) {
    return desktop::CommandRow<RowServices>{"app_info", runs,
                                            [](const RowServices&, desktop::Args&) { return Reply::resolve(1); }};
  };
  // The two rows differ in thread and still clash, as the name alone is the key. The panic
  // surfaces as an exception from the constructor, so no table comes into being.
  EXPECT_THROW(CommandTable(pool, {row(desktop::Runs::Main), row(desktop::Runs::Pool)}), shell::Panic);
}

}  // namespace
}  // namespace drive::app::testing
