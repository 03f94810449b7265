// Launch at login on a real autostart folder, the first-run default across
// restarts, and the command lines of the entries the program writes.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/login_item.h"
#include "desktop/links/link_handler.h"
#include "desktop/session/prefs.h"
#include "desktop/testing/scratch.h"

namespace drive::app {
namespace {

using desktop::testing::read_text;
using desktop::testing::ScratchDir;

// Two Prefs objects loaded from the same file stand for two runs of the program; the inner scope
// ends the first run before the second one reads the file.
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
    // The path holds a space, so it has to be quoted, while --hidden stays outside the quotes as
    // an argument of its own. The line breaks on both sides pin the whole Exec line.
    EXPECT_NE(entry.find("\nExec=\"/opt/Ulo Drive/ulo-drive\" --hidden\n"), std::string::npos) << entry;
    // A search backwards from position 0 can match only at the start, so this checks that the
    // group header comes first.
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
  // A plain file at the folder's path makes creating the folder fail for every user, root
  // included, which permission bits would not do.
  desktop::testing::write_text(dir / "autostart", "a file where the folder belongs");
  AutostartEntry item(dir / "autostart", "/usr/bin/ulo-drive");
  auto prefs = desktop::Prefs::load(dir / "preferences.json");
  auto failed = login::apply_default(item, *prefs);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text().find((dir / "autostart").string()), std::string::npos) << failed.error().text();
  // The flag must stay unset after the failure, since it is what makes the next start try to
  // register again.
  EXPECT_FALSE(prefs->get().launch_at_login_defaulted);

  auto refused = launch_at_login_set(item, *prefs, true);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(prefs->get().launch_at_login_defaulted);  // a refused change marks nothing
}

// What a launcher does with the entries: GLib loads each one and starts
// the program it names, whatever the program's path holds; the program
// (a script) writes down the arguments it got.
TEST(DesktopEntries, StartTheProgramWhateverItsPath) {
  ScratchDir dir;
  // The handler's registration also makes it the scheme's default; the
  // run's own association file is put back afterwards.
  const std::filesystem::path associations = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
  // Whether the file existed is kept apart from its text, so that at the end a file that was
  // absent is removed rather than left behind empty.
  const bool had_associations = std::filesystem::exists(associations);
  const std::string kept_associations = had_associations ? read_text(associations) : "";
  const std::string link = "ulo-drive://billing?organization=0f8fad5b-d9cb-469f-a165-70867728950e";
  // Each name holds characters that an Exec line or a shell would treat specially: spaces and
  // tabs, quotes, backslashes, dollar signs, backticks and percent signs. An unescaped %u, for
  // example, would be replaced by the link instead of staying part of the path.
  const std::vector<std::string> names = {
      "Ulo Drive",       "say \"hi\" 'there'", "back\\slash\\\\two", "100%s done %u %%",
      "$HOME and ${x}",  "`id` and $(id)",     " lead\ttab",        "all \"`$\\%s'",
  };
  for (std::size_t n = 0; n < names.size(); ++n) {
    // The folder is named by number only, so the record path inside it can stand between single
    // quotes in the script, whatever the program is called.
    const std::filesystem::path folder = dir / ("case-" + std::to_string(n));
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / names[n];
    const std::filesystem::path record = folder / "record";
    // The script prints its own path and then each argument on a line of its own, so the record
    // shows both which program ran and how its arguments were split.
    desktop::testing::write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));

    AutostartEntry autostart(folder / "autostart", program.string());
    ASSERT_TRUE(autostart.set(true));
    ::setenv("APPIMAGE", program.c_str(), 1);
    // APPIMAGE is set just around this call, so that the handler's entry names this case's script
    // instead of the test program.
    ASSERT_TRUE(links::LinkHandler({"ulo-drive"}).register_schemes());
    ::unsetenv("APPIMAGE");
    const std::filesystem::path handler =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications" / links::handler_entry_name(program);

    struct Launch {
      std::filesystem::path entry;
      std::vector<std::string> uris;
      std::string expected;
    };
    // The autostart entry is launched without a link and must pass --hidden; the handler's entry
    // is given one link and must pass exactly that.
    for (const Launch& l : {Launch{autostart.path(), {}, program.string() + "\n--hidden\n"},
                            Launch{handler, {link}, program.string() + "\n" + link + "\n"}}) {
      SCOPED_TRACE(l.entry.string());
      GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(l.entry.c_str());
      ASSERT_NE(info, nullptr) << desktop::testing::read_text(l.entry);
      GList* uris = nullptr;
      for (const auto& u : l.uris) uris = g_list_append(uris, const_cast<char*>(u.c_str()));
      GPid pid = 0;
      GError* error = nullptr;
      // The flag leaves the child unreaped for the waitpid below, and the callback stores its
      // process id in pid.
      const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
          info, uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
          [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; }, &pid, &error);
      g_list_free(uris);
      g_object_unref(info);
      ASSERT_TRUE(launched) << (error != nullptr ? error->message : "");
      int status = 0;
      // Waiting for the script to end also ensures that the record is complete before it is read.
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(desktop::testing::read_text(record), l.expected);
      // The next launch of this case writes to the same path, so the record is removed to keep one
      // launch's output from being taken for the other's.
      std::filesystem::remove(record);
    }
  }
  // The whole applications folder goes, so the test needs XDG_DATA_HOME to point to a scratch
  // location.
  std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications");
  if (had_associations) {
    desktop::testing::write_text(associations, kept_associations);
  } else {
    std::filesystem::remove(associations);
  }
}

TEST(LoginItem, TheAppImageIsTheRegisteredProgram) {
  ScratchDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  ::setenv("APPIMAGE", "/apps/Ulo Drive.AppImage", 1);
  // Both variables are read during this call and the results kept in the item, so they have to be
  // set before it, and APPIMAGE may be cleared afterwards.
  AutostartEntry item = AutostartEntry::for_this_program();
  EXPECT_EQ(item.path(), dir / "autostart" / "com.brackenvolts.drive.desktop");
  EXPECT_NE(item.entry().find("Exec=\"/apps/Ulo Drive.AppImage\" --hidden"), std::string::npos);
  ::unsetenv("APPIMAGE");
}

}  // namespace
}  // namespace drive::app
