// Launch at login on a real autostart folder, the first-run default across
// restarts, and the entry's command line.
#include <gtest/gtest.h>

#include "app/login_item.h"
#include "desktop/session/prefs.h"
#include "desktop/testing/scratch.h"

namespace drive::app {
namespace {

using desktop::testing::read_text;
using desktop::testing::ScratchDir;

TEST(LoginItem, TheFirstStartRegistersAndAChoiceOffSurvivesRestarts) {
  ScratchDir dir;
  AutostartEntry item(dir / "autostart", "/opt/Ulo Drive/ulo-drive");
  {
    auto prefs = desktop::Prefs::load(dir / "preferences.json");
    auto on = login::apply_default(item, *prefs);
    ASSERT_TRUE(on) << on.error();
    EXPECT_TRUE(*on);
    EXPECT_TRUE(prefs->get().launch_at_login_defaulted);
    const std::string entry = read_text(dir / "autostart" / "com.brackenvolts.drive.desktop");
    EXPECT_NE(entry.find("\nExec=\"/opt/Ulo Drive/ulo-drive\" --hidden\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);

    auto off = launch_at_login_set(item, *prefs, false);
    ASSERT_TRUE(off) << off.error();
    EXPECT_FALSE(*off);
    EXPECT_FALSE(std::filesystem::exists(item.path()));
  }
  // The next start reads the flag and only queries.
  auto prefs = desktop::Prefs::load(dir / "preferences.json");
  auto again = login::apply_default(item, *prefs);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_FALSE(std::filesystem::exists(item.path()));
}

TEST(LoginItem, AnUnwritableAutostartFolderFailsAndTheNextStartTriesAgain) {
  ScratchDir dir;
  desktop::testing::write_text(dir / "autostart", "a file where the folder belongs");
  AutostartEntry item(dir / "autostart", "/usr/bin/ulo-drive");
  auto prefs = desktop::Prefs::load(dir / "preferences.json");
  auto failed = login::apply_default(item, *prefs);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text().find((dir / "autostart").string()), std::string::npos) << failed.error().text();
  EXPECT_FALSE(prefs->get().launch_at_login_defaulted);

  auto refused = launch_at_login_set(item, *prefs, true);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(prefs->get().launch_at_login_defaulted);  // a refused change marks nothing
}

TEST(LoginItem, ExecQuoting) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/ulo-drive", "\"/usr/bin/ulo-drive\""},
      {"/home/a b/Ulo.AppImage", "\"/home/a b/Ulo.AppImage\""},
      {"/x/\"q\"", "\"/x/\\\\\"q\\\\\"\""},
      {"/x/$HOME`id`", "\"/x/\\\\$HOME\\\\`id\\\\`\""},
      {"/x/back\\slash", "\"/x/back\\\\\\slash\""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_quoted(c.in), c.out) << c.in;
}

TEST(LoginItem, TheAppImageIsTheRegisteredProgram) {
  ScratchDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  ::setenv("APPIMAGE", "/apps/Ulo Drive.AppImage", 1);
  AutostartEntry item = AutostartEntry::for_this_program();
  EXPECT_EQ(item.path(), dir / "autostart" / "com.brackenvolts.drive.desktop");
  EXPECT_NE(item.entry().find("Exec=\"/apps/Ulo Drive.AppImage\" --hidden"), std::string::npos);
  ::unsetenv("APPIMAGE");
}

}  // namespace
}  // namespace drive::app
