// Start-up with the real session manager, sync manager and contract
// service: what open_core starts, and the environment's addresses.
#include "app/app_fixture.h"

#include "app/environment.h"
#include "app/login_item.h"
#include "drive/wipe/marker.h"

namespace drive::app::testing {
namespace {

TEST_F(AppTest, NoSessionStartsNothing) {
  auto core = open();
  ASSERT_TRUE(core);
  EXPECT_EQ(started("sync-manager"), 0);
  EXPECT_FALSE(core->session->account().has_value());
  EXPECT_EQ(core->session->server(), service->address());  // the trailing "/" is gone
  core->sync->stop();
}

// The attach runs beside the test, so the request count is polled rather than read once after
// open. Running out of time only ends the loop; the expectation after it is what fails.
TEST_F(AppTest, AStoredSessionStartsSyncAndAttaches) {
  store_session();
  auto core = open();
  ASSERT_TRUE(core);
  EXPECT_EQ(started("sync-manager"), 1);
  // The attach reaches the service: it lists the account's drives.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (service->counters().requests_to(fake::Endpoint::Namespaces) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(service->counters().requests_to(fake::Endpoint::Namespaces), 0u);
  core->sync->stop();
}

TEST_F(AppTest, AnUpdateRequiredAnswerStartsAnUpdateCheck) {
  store_session();
  // Injected before the core opens, since the stored session's first token refresh is what must
  // meet the 426 answer.
  service->inject(fake::Endpoint::Refresh, fake::Fault::reply({426, "upgrade_required", "", std::nullopt}));
  auto core = open(TEST_UPDATE_PUBLIC_KEY);
  ASSERT_TRUE(core);
  // The schedule is not started here: only the update-required hook checks.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (core->updater->status().phase.tag != update::Phase::Tag::UpToDate && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(core->updater->status().phase.tag, update::Phase::Tag::UpToDate);
  // Exactly one request: the refused refresh leads to a single check, not to one for each later
  // call.
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::DesktopUpdate), 1u);
  EXPECT_NE(service->last_update_target().find("version=0.1.0"), std::string::npos) << service->last_update_target();
  core->sync->stop();
}

// The session file alone would start sync, as the test above with the same stored session shows.
// With the marker beside it no account is reported, and the marker is still on disk after opening,
// so the wipe is not yet taken as finished.
TEST_F(AppTest, AWipeMarkerResumesTheWipeNotSync) {
  store_session();
  WipeMarker marker{service->address(), seeded.tokens.refresh_token, 1, WipeStage::Started};
  ASSERT_TRUE(marker.save(data()));
  auto core = open();
  ASSERT_TRUE(core);
  EXPECT_EQ(started("sync-manager"), 0);
  EXPECT_FALSE(core->session->account().has_value());
  EXPECT_TRUE(WipeMarker::load(data()).has_value());
}

// The data home is a regular file, so no folder can be created below it, whatever the user's
// permissions.
TEST_F(AppTest, AnUncreatableDataFolderFailsOpenCore) {
  desktop::testing::write_text(dir / "file", "x");
  ::setenv("XDG_DATA_HOME", (dir / "file").c_str(), 1);
  auto core = open_core(handle, "0.1.0");
  ASSERT_FALSE(core);
}

TEST(Environment, AddressesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  // Trailing slashes are stripped from the given value and from the fallback alike. A variable
  // that is set but empty counts as a value and stays empty, and "///" strips down to the same;
  // only an unset or undecodable value takes the built-in address.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1///", "http://127.0.0.1:1"},
      {std::nullopt, "https://built.in"},
      {"", ""},
      {"///", ""},
      {std::string("http://h\xff/"), "https://built.in"},  // not valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(address_from(c.value, "https://built.in/"), c.expected) << c.value.value_or("(unset)");
  ::unsetenv("DRIVE_API_URL");
  EXPECT_EQ(api_base_url(), kBuiltInApiUrl);
  ::setenv("DRIVE_WEB_URL", "http://web.test//", 1);
  EXPECT_EQ(web_url(), "http://web.test");
}

// The match is on the whole argument, case included, at any position, even the first. Bytes that
// are not valid UTF-8 simply do not match.
TEST(StartedHidden, OnlyTheExactArgument) {
  EXPECT_TRUE(login::started_hidden({"/usr/bin/ulo-drive", "a", "--hidden"}));
  EXPECT_TRUE(login::started_hidden({"--hidden"}));
  EXPECT_FALSE(login::started_hidden({"/usr/bin/ulo-drive", "--Hidden", "--hidden=1", "--hidden "}));
  EXPECT_FALSE(login::started_hidden({"/usr/bin/ulo-drive", std::string("--hidden\xff"), std::string("\xff\xfe")}));
}

}  // namespace
}  // namespace drive::app::testing
