// "app_info" and "app_about" over the real core state, and the paths a
// second launch hands over.
#include "app/app_fixture.h"

#include "app/app_info.h"
#include "app/lifecycle.h"
#include "desktop/session/vault.h"
#include "desktop/testing/keyring.h"

namespace drive::app::testing {
namespace {

// Fails both operations, to drive app_about down the branch where the query has no value.
class FailingLogin final : public LoginItem {
 public:
  Result<bool> is_enabled() override { return Error::io(5, "no autostart"); }
  Status set(bool) override { return Error::io(5, "no autostart"); }
};

// Two passes over one core. The first compares the dumped text, so member order counts too; the
// second flips all three trailing values, and an APPIMAGE that is set but empty already counts as
// present.
TEST_F(AppTest, AboutAnswersEveryMember) {
  auto core = open();
  ASSERT_TRUE(core);
  AutostartEntry login(dir / "autostart", "/usr/bin/ulo-drive");
  json::Json about = app_about(*core, login, "0.1.0", false);
  EXPECT_EQ(about.dump(),
            R"({"version":"0.1.0","channel":"stable","sessionStorage":"file","launchAtLogin":false,)"
            R"("updatesEnabled":false,"selfUpdating":false})");
  ::setenv("APPIMAGE", "", 1);
  FailingLogin failing;
  about = app_about(*core, failing, "0.1.0", true);
  EXPECT_EQ(about["selfUpdating"], true);
  EXPECT_EQ(about["launchAtLogin"], nullptr);
  EXPECT_EQ(about["updatesEnabled"], true);
}

TEST_F(AppTest, AboutReportsALockedKeyring) {
  auto daemon = desktop::testing::KeyringDaemon::start();
  ASSERT_TRUE(desktop::testing::secret_tool_store(kAppId, service->address(), "{}"));
  // The lock comes after the item is stored and before open(), so the core starts against a
  // keyring that is already locked.
  daemon->lock();
  auto core = open();
  ASSERT_TRUE(core);
  AutostartEntry login(dir / "autostart", "/usr/bin/ulo-drive");
  EXPECT_EQ(app_about(*core, login, "0.1.0", false)["sessionStorage"], "locked");
}

TEST_F(AppTest, InfoReplacesBytesThatAreNotUtf8) {
  ::setenv("XDG_DATA_HOME", (dir.path() / std::string("d\xff" "ata")).c_str(), 1);
  auto core = open();
  ASSERT_TRUE(core);
  json::Json info = app_info(*core);
  EXPECT_EQ(info["coreVersion"], "0.1.0");
  // The lone 0xFF becomes the three bytes EF BF BD. The literal is split because a following `a`
  // would be read as another hex digit of the escape.
  EXPECT_EQ(info["dataDir"], (dir.path() / "d\xEF\xBF\xBD" "ata" / kAppId).string());
  EXPECT_EQ(info["syncFolder"], (dir / "home" / "Ulo Drive").string());
  EXPECT_EQ(std::string(info.begin().key()), "coreVersion");
}

TEST(HandOver, RelativeArgumentsJoinTheSecondLaunchsFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> paths;
  };
  // The program name is skipped and absolute paths pass unchanged. A relative one is joined
  // without normalising, so `../c` from /home/u/x stays /home/u/x/../c; with an empty folder it is
  // dropped. Options and links are joined like file names.
  const std::vector<Case> cases = {
      {{"ulo-drive", "a.txt", "/abs/b.txt"}, "/home/u", {"/home/u/a.txt", "/abs/b.txt"}},
      {{"ulo-drive", "a.txt", "/abs/b.txt"}, "", {"/abs/b.txt"}},
      {{"ulo-drive", "../c", "--hidden"}, "/home/u/x", {"/home/u/x/../c", "/home/u/x/--hidden"}},
      {{"/usr/bin/ulo-drive"}, "/home/u", {}},
      {{"ulo-drive", "ulo-drive://billing?x"}, "/w", {"/w/ulo-drive://billing?x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(handed_paths(c.args, c.cwd), c.paths) << c.cwd;
}

}  // namespace
}  // namespace drive::app::testing
