#include "desktop/folders/naming.h"

#include <gtest/gtest.h>

#include <fstream>

#include "drive/testing/temp_dir.h"
#include "desktop/folders/sync_config.h"

namespace drive::folders {
namespace {

namespace fs = std::filesystem;
using drive::testing::TempDir;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FolderNames, NamingRule) {
  struct Case {
    std::string org;
    std::string kind;
    std::optional<std::string> drive;
    std::string want;
  };
  const std::string cjk = "\u6f22";  // 3 bytes
  const std::vector<Case> cases = {
      {"Acme", "personal", std::nullopt, "Acme"},
      {"Acme", "team", "Design", "Acme \u2013 Design"},
      {"Acme", "team", std::nullopt, "Acme"},
      {"Acme", "personal", "Design", "Acme"},
      {"R&D: Labs/EU", "personal", std::nullopt, "R&D- Labs-EU"},
      {"a\"*<>?\\|\x01\x7f\u0085b", "personal", std::nullopt, "a----------b"},
      {" . . ", "personal", std::nullopt, "Ulo Drive"},
      {"", "personal", std::nullopt, "Ulo Drive"},
      {"..", "personal", std::nullopt, "Ulo Drive"},
      {"Acme. . .", "personal", std::nullopt, "Acme"},
      {"Acme . \u3000 .", "personal", std::nullopt, "Acme ."},
      {"con", "personal", std::nullopt, "con drive"},
      {"Lpt3", "personal", std::nullopt, "Lpt3 drive"},
      {"COM5", "personal", std::nullopt, "COM5"},
      {"CON.txt", "personal", std::nullopt, "CON.txt"},
      {repeat("a", 130), "personal", std::nullopt, repeat("a", 120)},
      {repeat("a", 119) + "\u00e9xyz", "personal", std::nullopt, repeat("a", 119) + "\u00e9"},
      // 120 characters of 3 bytes would be 360 bytes: cut at 248 bytes, on a
      // character boundary (82 characters, 246 bytes).
      {repeat(cjk, 130), "personal", std::nullopt, repeat(cjk, 82)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.org);
    EXPECT_EQ(drive_folder_name(c.org, c.kind, c.drive), c.want);
  }
  EXPECT_EQ(personal(), "personal");
}

DriveDescription drive(std::string ns, std::string org, std::string kind = "personal",
                       std::optional<std::string> name = std::nullopt, std::string account = "a") {
  return DriveDescription{"https://api.test", std::move(account), std::move(ns), "org", std::move(org),
                          std::move(kind), std::move(name)};
}

TEST(FolderNames, FreeFoldersOnDisk) {
  TempDir dir;
  const fs::path root = dir / "Ulo Drive";
  fs::create_directories(root / "Full" / "x");
  fs::create_directories(root / "Empty");
  std::ofstream(root / "File") << "x";
  fs::create_symlink(root / "nowhere", root / "Dangling");
  SyncConfig c;
  c.bind(root, drive("n0", "Bound"));
  struct Case {
    std::string base;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Bound", "Bound (2)"},     // another binding has it
      {"Full", "Full (2)"},       // a non-empty folder nobody bound
      {"Empty", "Empty"},         // an empty folder is taken
      {"File", "File (2)"},       // a plain file is skipped
      {"Dangling", "Dangling (2)"},  // so is a link, even a dangling one
      {"New", "New"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.base);
    EXPECT_EQ(c.free_folder(root, k.base), root / k.want);
  }
  EXPECT_EQ(c.free_folder(root, "Bound", root / "Bound"), root / "Bound");

  // Long names keep base plus counter within 255 bytes.
  const std::string cjk = repeat("\u6f22", 120);
  const std::string name = drive_folder_name(cjk, "personal", std::nullopt);
  fs::create_directories(root / name / "x");
  const fs::path second = c.free_folder(root, name);
  EXPECT_EQ(second.filename().string(), name + " (2)");
  EXPECT_LE(second.filename().string().size(), 255u);
  const std::string long_base = repeat("\u6f22", 85);  // 255 bytes
  fs::create_directories(root / long_base / "x");
  const fs::path p2 = c.free_folder(root, long_base);
  EXPECT_EQ(p2.filename().string(), repeat("\u6f22", 83) + " (2)");
  // The counter 10000 still fits: a base of 248 bytes plus " (10000)".
  Binding probe;
  SyncConfig crowded;
  for (int n = 1; n < 10000; ++n) {
    probe.folder = root / (n == 1 ? name : name + " (" + std::to_string(n) + ")");
    crowded.bindings.push_back(probe);
  }
  const fs::path tenthousand = crowded.free_folder(root, name);
  EXPECT_LE(tenthousand.filename().string().size(), 255u);
  EXPECT_TRUE(tenthousand.filename().string().ends_with(" (10000)"));
}

TEST(FolderNames, BindingFlagsThroughTheirLife) {
  TempDir dir;
  const fs::path root = dir / "Ulo Drive";
  SyncConfig c;
  bool created = false;
  // Before setup: enabled, no notice.
  Binding p = c.bind(root, drive("n1", "Acme"), &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(p.folder, root / "Acme");
  EXPECT_TRUE(p.enabled);
  EXPECT_FALSE(p.notice);
  Binding t = c.bind(root, drive("n2", "Acme", "team", "Design"));
  EXPECT_EQ(t.folder, root / "Acme \u2013 Design");
  EXPECT_TRUE(t.enabled);
  // Binding again keeps the folder; a team drive's new name shows in driveName only.
  Binding again = c.bind(root, drive("n2", "Renamed", "team", "Studio"), &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.folder, t.folder);
  EXPECT_EQ(again.drive_name, "Studio");
  // A second organization of the same name gets the next folder.
  EXPECT_EQ(c.bind(root, drive("n3", "Acme")).folder, root / "Acme (2)");

  c.finish_setup("https://api.test", "a");
  c.finish_setup("https://api.test", "a");
  EXPECT_EQ(c.set_up.size(), 1u);
  c.sync_new_team_drives = false;
  Binding later = c.bind(root, drive("n4", "Acme", "team", "Later"));
  EXPECT_FALSE(later.enabled);
  EXPECT_TRUE(later.notice);
  Binding personal_later = c.bind(root, drive("n5", "Other"));
  EXPECT_TRUE(personal_later.enabled);
  EXPECT_TRUE(personal_later.notice);
  // Another account's binding, with a notice, is not dismissed.
  c.bind(root, drive("n6", "Else", "personal", std::nullopt, "b"));
  c.bindings.back().notice = true;

  EXPECT_FALSE(c.dismiss("https://api.test", "a", std::vector<std::string>{}));
  EXPECT_TRUE(c.dismiss("https://api.test", "a", std::vector<std::string>{"n4"}));
  EXPECT_FALSE(c.find("https://api.test", "a", "n4")->notice);
  EXPECT_TRUE(c.dismiss("https://api.test", "a", std::nullopt));
  EXPECT_FALSE(c.find("https://api.test", "a", "n5")->notice);
  EXPECT_TRUE(c.find("https://api.test", "b", "n6")->notice);

  // Off with removal, then on: an empty or missing folder is reused ...
  auto off = c.turn_off("https://api.test", "a", "n1", true);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->removing);
  EXPECT_FALSE(off->enabled);
  EXPECT_EQ(c.turn_on(root, "https://api.test", "a", "n1")->folder, root / "Acme");
  // ... and so is one being emptied, still the drive's own ...
  fs::create_directories(root / "Acme" / "left");
  c.turn_off("https://api.test", "a", "n1", true);
  EXPECT_EQ(c.turn_on(root, "https://api.test", "a", "n1")->folder, root / "Acme");
  // ... while one that still holds files after the removal ended moves on to
  // the next free folder.
  c.turn_off("https://api.test", "a", "n1", true);
  for (auto& b : c.bindings)
    if (b.namespace_id == "n1") b.removing = false;
  auto moved = c.turn_on(root, "https://api.test", "a", "n1");
  EXPECT_EQ(moved->folder, root / "Acme (3)");  // "Acme (2)" is bound
  EXPECT_FALSE(moved->removing);
  // A kept drive reuses its folder with its files.
  fs::create_directories(root / "Acme (3)" / "files");
  auto kept = c.turn_off("https://api.test", "a", "n1", false);
  EXPECT_TRUE(kept->kept);
  EXPECT_EQ(c.turn_on(root, "https://api.test", "a", "n1")->folder, root / "Acme (3)");
  // Off without a folder on disk: not kept.
  EXPECT_FALSE(c.turn_off("https://api.test", "a", "n3", false)->kept);
  EXPECT_FALSE(c.turn_on(root, "https://api.test", "a", "nx"));
  EXPECT_FALSE(c.turn_off("https://api.test", "a", "nx", false));

  c.release("https://api.test", "a", "n2");
  EXPECT_EQ(c.find("https://api.test", "a", "n2"), nullptr);
}

TEST(FolderNames, ClearFolder) {
  TempDir dir;
  const fs::path clutter = dir / "clutter";
  fs::create_directories(clutter);
  std::ofstream(clutter / ".DS_Store") << "x";
  std::ofstream(clutter / "Thumbs.db") << "x";
  EXPECT_TRUE(clear_folder(clutter));
  EXPECT_FALSE(fs::exists(clutter));

  const fs::path notes = dir / "notes";
  fs::create_directories(notes);
  std::ofstream(notes / ".DS_Store") << "x";
  std::ofstream(notes / "notes.txt") << "x";
  EXPECT_FALSE(clear_folder(notes));
  EXPECT_TRUE(fs::exists(notes / ".DS_Store"));

  const fs::path ini = dir / "ini";
  fs::create_directories(ini / "desktop.ini");
  EXPECT_FALSE(clear_folder(ini));
  EXPECT_TRUE(fs::exists(ini / "desktop.ini"));

  EXPECT_TRUE(clear_folder(dir / "missing"));
  std::ofstream(dir / "plain") << "x";
  EXPECT_FALSE(clear_folder(dir / "plain"));
  fs::create_directories(dir / "empty");
  EXPECT_TRUE(clear_folder(dir / "empty"));
  EXPECT_TRUE(empty_dir(dir / "ini" / "desktop.ini"));
  EXPECT_FALSE(empty_dir(dir / "plain"));
  EXPECT_FALSE(empty_dir(dir / "missing"));
}

}  // namespace
}  // namespace drive::folders
