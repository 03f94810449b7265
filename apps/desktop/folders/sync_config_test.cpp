/*
 * Drives SyncConfig through real files in temporary directories and compares the bytes left on
 * disk and the record read back. A save encodes the record, then puts it in place twice by way of
 * "sync.tmp", first as the copy "sync.bak" and then as "sync.json". A load takes "sync.json" if it
 * is usable; otherwise it moves that file to "sync.invalid" and falls back to the copy, then to
 * the defaults. Besides the record, the load tells whether saving is allowed and whether there is
 * a problem to report, so the tests check these together with the files.
 */
#include "desktop/folders/sync_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "drive/testing/fifo.h"
#include "drive/testing/temp_dir.h"
#include "drive/wipe/local_wipe.h"

namespace drive::folders {
namespace {

namespace fs = std::filesystem;
using drive::testing::TempDir;

// Handed to each load as the folder that bindings must lie under. Nothing here creates it, so the
// checks on binding folders work on the path alone.
const fs::path kRoot = "/home/u/Ulo Drive";

// A file that cannot be opened reads as an empty string, just like an empty file, so tests that
// care about the difference also ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the old contents and closes the file on return, so a load that follows sees all the
// bytes. The parent directory must exist already.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Compared byte for byte, so the member order, the two-space indent and the missing final newline
// are all part of the format. Optional members that are unset, such as the cache size and the
// migration, do not appear.
const char* const kDefaults = R"({
  "version": 3,
  "paused": false,
  "bandwidth": {
    "upload": 0,
    "download": 0
  },
  "bindings": [],
  "syncNewTeamDrives": true,
  "setUp": [],
  "overlays": true,
  "notifications": {
    "conflicts": true,
    "errors": true,
    "quota": true,
    "updates": true,
    "server": true
  },
  "streaming": false
})";

// Leaves kind, the switches and the copy members at their defaults, so a test sets only what it is
// about. Two bindings made here differ only in namespace and folder.
Binding binding(std::string ns, std::string folder) {
  Binding b;
  b.server = "https://api.test";
  b.account = "0190a8a8-0000-7000-8000-000000000001";
  b.namespace_id = std::move(ns);
  b.organization_id = "0190a8a8-0000-7000-8000-0000000000aa";
  b.folder = std::move(folder);
  return b;
}

TEST(SyncConfigFile, DefaultsAreWrittenExactly) {
  TempDir dir;
  const auto path = dir / "data" / "sync.json";  // the directory is made
  ASSERT_TRUE(SyncConfig{}.save(path).ok());
  EXPECT_EQ(slurp(path), kDefaults);
  // The temporary name is gone because the last rename turned it into the real file.
  EXPECT_FALSE(fs::exists(dir / "data" / "sync.tmp"));
  auto loaded = SyncConfig::load(path, kRoot);
  EXPECT_EQ(loaded.config, SyncConfig{});
}

TEST(SyncConfigFile, EveryOptionalMemberAndCopyOnlyWhenTrue) {
  SyncConfig c;
  c.paused = true;
  c.bandwidth = Limits{100, 200};
  // The dash is outside ASCII, and the expected text below holds it as plain UTF-8 rather than as
  // an escape.
  Binding team = binding("ns-1", "/home/u/Ulo Drive/Acme \u2013 Design");
  team.kind = "team";
  team.drive_name = "Design";
  team.copy = true;
  team.copy_folder = "/home/u/copy";
  c.bindings.push_back(team);
  // Has neither a drive name nor a copy, so its expected text lacks "driveName", "copy" and
  // "copyFolder", while false switches such as "removing" are still written.
  Binding plain = binding("ns-2", "/home/u/Ulo Drive/Acme");
  plain.enabled = false;
  plain.kept = true;
  c.bindings.push_back(plain);
  c.sync_new_team_drives = false;
  c.set_up.push_back(Account{"https://api.test", "a"});
  c.overlays = false;
  c.notifications.quota = false;
  c.streaming = true;
  c.stream_cache_bytes = 1024;
  c.migration = Migration{true, false};
  auto text = c.encode();
  ASSERT_TRUE(text.ok());
  // The record has no retired folders, so no "retired" member is expected either.
  EXPECT_EQ(*text, R"({
  "version": 3,
  "paused": true,
  "bandwidth": {
    "upload": 100,
    "download": 200
  },
  "bindings": [
    {
      "server": "https://api.test",
      "account": "0190a8a8-0000-7000-8000-000000000001",
      "namespace": "ns-1",
      "organizationId": "0190a8a8-0000-7000-8000-0000000000aa",
      "kind": "team",
      "driveName": "Design",
      "folder": "/home/u/Ulo Drive/Acme – Design",
      "enabled": true,
      "kept": false,
      "removing": false,
      "notice": false,
      "copy": true,
      "copyFolder": "/home/u/copy"
    },
    {
      "server": "https://api.test",
      "account": "0190a8a8-0000-7000-8000-000000000001",
      "namespace": "ns-2",
      "organizationId": "0190a8a8-0000-7000-8000-0000000000aa",
      "kind": "personal",
      "folder": "/home/u/Ulo Drive/Acme",
      "enabled": false,
      "kept": true,
      "removing": false,
      "notice": false
    }
  ],
  "syncNewTeamDrives": false,
  "setUp": [
    {
      "server": "https://api.test",
      "account": "a"
    }
  ],
  "overlays": false,
  "notifications": {
    "conflicts": true,
    "errors": true,
    "quota": false,
    "updates": true,
    "server": true
  },
  "streaming": true,
  "streamCacheBytes": 1024,
  "migration": {
    "streaming": true,
    "keepCopy": false
  }
})");
  TempDir dir;
  // The text above proves only the writing; the round trip proves that each of these members is
  // also read back.
  ASSERT_TRUE(c.save(dir / "sync.json").ok());
  EXPECT_EQ(SyncConfig::load(dir / "sync.json", kRoot).config, c);
}

// Each bad file loads the defaults and is kept aside as "sync.invalid",
// replacing an older one.
TEST(SyncConfigFile, UnusableFilesLoadDefaultsAndAreMovedAside) {
  const std::string good_binding =
      R"({"server":"s","account":"a","namespace":"n","organizationId":"o","folder":"/home/u/Ulo Drive/f"})";
  // Each entry breaks one rule. "{}" alone is a usable file, for example, so "{} x" fails only for
  // the text after it.
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"white space", "  \n"},
      {"opening brace", "{"},
      {"text after the object", "{} x"},
      {"member twice", R"({"paused": true, "paused": false})"},
      {"wrong type", R"({"paused": "yes"})"},
      {"binding without folder", R"({"bindings":[{"server":"s","account":"a","namespace":"n","organizationId":"o"}]})"},
      {"binding without organization",
       R"({"bindings":[{"server":"s","account":"a","namespace":"n","folder":"/home/u/Ulo Drive/f"}]})"},
      {"migration without keepCopy", R"({"migration": {"streaming": true}})"},
      {"null version", R"({"version": null})"},
      {"member twice in a binding",
       R"({"bindings":[{"server":"s","server":"t","account":"a","namespace":"n","organizationId":"o","folder":"/home/u/Ulo Drive/f"}]})"},
  };
  // A binding folder not strictly under the sync root is as bad as any
  // other member.
  for (const char* folder : {"Acme", "/", "", "/home/u/Ulo Drive", "/home/u/Ulo Drive/", "/home/u/Ulo Drive/../x",
                             "/home/u/Ulo Drive/./Acme", "/home/u/Other/Acme", "/home/u/Ulo Drive2/Acme"}) {
    // The root itself is refused, with or without a trailing slash, and so is a path with "." or
    // ".." in it, even "./Acme", which would end up inside. "/home/u/Ulo Drive2/Acme" begins with
    // the same characters as the root but is another folder, so a plain prefix comparison would
    // wrongly accept it.
    cases.emplace_back("folder outside the root",
                       R"({"bindings":[{"server":"s","account":"a","namespace":"n","organizationId":"o","folder":")" +
                           std::string(folder) + R"("}]})");
  }
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    spit(dir / "sync.invalid", "older");
    spit(dir / "sync.json", bytes);
    auto loaded = SyncConfig::load(dir / "sync.json", kRoot);
    loaded.config.retired.clear();  // what the bad file still names (below)
    EXPECT_EQ(loaded.config, SyncConfig{});
    // Saving stays allowed because the bad file has left "sync.json", so a new save cannot
    // overwrite it.
    EXPECT_TRUE(loaded.may_save);
    EXPECT_TRUE(loaded.problem);  // no good copy: the status says so
    EXPECT_FALSE(fs::exists(dir / "sync.json"));
    // Seeing the bad bytes here rather than "older" shows that the file was moved unchanged over
    // the earlier one.
    EXPECT_EQ(slurp(dir / "sync.invalid"), bytes);
  }
  // A usable file with an unknown member stays where it is.
  TempDir dir;
  // Cutting the last brace off the good binding lets "extra" be added inside it, while "other"
  // sits at the top level, so unknown members are tried at both depths.
  spit(dir / "sync.json", R"({"version":3,"bindings":[)" + good_binding.substr(0, good_binding.size() - 1) +
                              R"(,"extra":1}],"other":[1]})");
  auto loaded = SyncConfig::load(dir / "sync.json", kRoot);
  ASSERT_EQ(loaded.config.bindings.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "sync.invalid"));
}

TEST(SyncConfigFile, MissingFileGivesDefaultsAndNoAside) {
  TempDir dir;
  auto loaded = SyncConfig::load(dir / "sync.json", kRoot);
  EXPECT_EQ(loaded.config, SyncConfig{});
  // Having no file is not a failure: there is nothing to lose, so the first save may go ahead.
  EXPECT_TRUE(loaded.may_save);
  EXPECT_FALSE(fs::exists(dir / "sync.invalid"));
}

TEST(SyncConfigFile, AsideThatFailsForbidsSaving) {
  TempDir dir;
  spit(dir / "sync.json", "garbage");
  fs::create_directories(dir / "sync.invalid" / "full");  // a non-empty directory cannot be replaced
  auto loaded = SyncConfig::load(dir / "sync.json", kRoot);
  EXPECT_EQ(loaded.config, SyncConfig{});
  // The bad file is still at "sync.json", so a save would destroy the only trace of the user's
  // bindings.
  EXPECT_FALSE(loaded.may_save);
  EXPECT_TRUE(loaded.problem);
  EXPECT_EQ(slurp(dir / "sync.json"), "garbage");
}

// A record worth keeping: two bindings, setup done, switches changed.
SyncConfig bound_record() {
  SyncConfig c;
  c.bindings.push_back(binding("ns-1", "/home/u/Ulo Drive/Acme"));
  Binding team = binding("ns-2", "/home/u/Ulo Drive/Acme \u2013 Design");
  team.kind = "team";
  team.enabled = false;
  c.bindings.push_back(team);
  c.set_up.push_back(Account{"https://api.test", "0190a8a8-0000-7000-8000-000000000001"});
  // These switches all differ from their defaults, so a load that fell back to the defaults cannot
  // pass for a recovered record.
  c.sync_new_team_drives = false;
  c.notifications.errors = false;
  c.paused = true;
  return c;
}

// A zeroed, cut or unreadable file (a FIFO in its place included, which is
// never waited on) is set aside and the record comes back whole from the
// last good copy, silently.
TEST(SyncConfigFile, ADamagedFileIsRecoveredFromTheLastGoodCopy) {
  const SyncConfig saved = bound_record();
  const std::string good = *saved.encode();
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"zeroed", std::string(good.size(), '\0')},
      {"cut", good.substr(0, good.size() / 2)},
      {"empty", ""},
      {"fifo", ""},
  };
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    TempDir dir;
    const fs::path path = dir / "sync.json";
    ASSERT_TRUE(saved.save(path).ok());
    // One save is enough to make the copy, and it holds the same record as the main file, not the
    // one before it.
    EXPECT_EQ(slurp(dir / "sync.bak"), good);
    if (std::string(what) == "fifo") drive::testing::make_fifo(path);
    else spit(path, bytes);
    SyncConfig::Loaded loaded;
    // The load runs inside the callable and hands its result out by reference. The assertion ends
    // the test before a result that was never filled in could be compared.
    ASSERT_TRUE(drive::testing::returns_despite_fifo(path, [&] { loaded = SyncConfig::load(path, kRoot); }));
    EXPECT_EQ(loaded.config, saved);
    EXPECT_TRUE(loaded.may_save);
    // No problem is reported, since nothing was lost.
    EXPECT_FALSE(loaded.problem);
    // Loading does not write the recovered record back; "sync.json" stays absent until the next
    // save.
    EXPECT_FALSE(fs::exists(path));
    // Only existence is checked, because reading a FIFO that has no writer would block the test.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "sync.invalid")));
  }
}

// Without a usable copy as well, the defaults are used and the load says
// so; a FIFO at the copy is not waited on either.
TEST(SyncConfigFile, WithoutAGoodCopyTheDefaultsAreUsedAndSaidSo) {
  for (const char* copy : {"missing", "damaged", "fifo"}) {
    SCOPED_TRACE(copy);
    TempDir dir;
    const fs::path path = dir / "sync.json";
    ASSERT_TRUE(bound_record().save(path).ok());
    // Cut in the middle of a member name, so the load has to turn to the copy, which each case
    // below then spoils in its own way.
    spit(path, "{\"version\": 3, \"bind");
    if (std::string(copy) == "missing") fs::remove(dir / "sync.bak");
    if (std::string(copy) == "damaged") spit(dir / "sync.bak", "{");
    if (std::string(copy) == "fifo") drive::testing::make_fifo(dir / "sync.bak");
    SyncConfig::Loaded loaded;
    ASSERT_TRUE(drive::testing::returns_despite_fifo(dir / "sync.bak", [&] { loaded = SyncConfig::load(path, kRoot); }));
    EXPECT_EQ(loaded.config, SyncConfig{});
    // The defaults may be saved, as the damaged file could be set aside.
    EXPECT_TRUE(loaded.may_save);
    ASSERT_TRUE(loaded.problem);
    EXPECT_NE(loaded.problem->find("sync.json"), std::string::npos);
  }
}

// The folders an unusable file still names, and that the record in use
// does not bind, are kept as retired folders: saved, read back, and known
// to the wipe's reader when "sync.invalid" is long gone.
TEST(SyncConfigFile, FoldersOfASetAsideFileAreRetired) {
  TempDir dir;
  const fs::path path = dir / "sync.json";
  SyncConfig copy;
  copy.bindings.push_back(binding("ns-1", "/home/u/Ulo Drive/Acme"));
  ASSERT_TRUE(copy.save(path).ok());
  // The wrong type of "paused" makes the whole file unusable, yet its bindings can still be read
  // for their folders. The first one has another server and namespace than the copy's binding but
  // the same folder, and it is not retired: the match goes by folder.
  spit(path, R"({"paused": "no", "bindings": [
    {"server":"s","account":"a","namespace":"n1","organizationId":"o","folder":"/home/u/Ulo Drive/Acme"},
    {"server":"s","account":"a","namespace":"n2","organizationId":"o","folder":"/home/u/Ulo Drive/Old",
     "copyFolder":"/media/u/Old copy"}]})");
  auto loaded = SyncConfig::load(path, kRoot);
  // The copy folder counts as well, though it lies outside the sync root, and the order is that of
  // the file.
  const std::vector<fs::path> retired = {"/home/u/Ulo Drive/Old", "/media/u/Old copy"};
  EXPECT_EQ(loaded.config.bindings, copy.bindings);
  EXPECT_EQ(loaded.config.retired, retired);
  ASSERT_TRUE(loaded.config.save(path).ok());
  // The match runs to the closing brace, so "retired" must be the last member written.
  EXPECT_NE(slurp(path).find("\"retired\": [\n    \"/home/u/Ulo Drive/Old\",\n    \"/media/u/Old copy\"\n  ]\n}"),
            std::string::npos);
  // With the aside gone, the list can come only from what was saved.
  fs::remove(dir / "sync.invalid");
  EXPECT_EQ(SyncConfig::load(path, kRoot).config.retired, retired);
  EXPECT_EQ(wipe::bound_folders(dir.path()),
            (std::vector<fs::path>{"/home/u/Ulo Drive/Acme", "/home/u/Ulo Drive/Old", "/media/u/Old copy"}));
}

// Both files reach the disk before they replace the old ones, and the
// folder after the renames, all through the seam.
TEST(SyncConfigFile, SaveFlushesEachFileBeforeItsRenameAndThenTheFolder) {
  struct Recording : desktop::SettingsFs {
    // fsync gets only a descriptor, so open notes which file each one stands for. A descriptor
    // number used again after a close simply gets its new name.
    std::map<int, std::string> names;
    std::string steps;
    int open(const fs::path& path, int flags, mode_t mode) override {
      const int fd = desktop::SettingsFs::open(path, flags, mode);
      if (fd >= 0) names[fd] = path.filename().string();
      return fd;
    }
    int fsync(int fd) override {
      steps += "flush " + names[fd] + ", ";
      return desktop::SettingsFs::fsync(fd);
    }
    int rename(const fs::path& from, const fs::path& to) override {
      steps += "rename " + from.filename().string() + " " + to.filename().string() + ", ";
      return desktop::SettingsFs::rename(from, to);
    }
  } recording;
  TempDir dir;
  fs::create_directories(dir / "data");
  ASSERT_TRUE(bound_record().save(dir / "data" / "sync.json", recording).ok());
  // Flushing before each rename keeps a crash from leaving the new name on a file whose data never
  // arrived. The copy goes first, so between the two renames the old "sync.json" is still whole
  // beside the new copy. The last flush makes the renames themselves durable.
  EXPECT_EQ(recording.steps,
            "flush sync.tmp, rename sync.tmp sync.bak, flush sync.tmp, rename sync.tmp sync.json, flush data, ");
  EXPECT_EQ(SyncConfig::load(dir / "data" / "sync.json", kRoot).config, bound_record());
}

TEST(SyncConfigFile, UpgradesVersionTwoAndKeepsLaterVersions) {
  TempDir dir;
  spit(dir / "sync.json", R"({"version": 2, "bindings": [
    {"server":"s","account":"a","namespace":"n1","organizationId":"o","kind":"","folder":"/home/u/Ulo Drive/f1"},
    {"server":"s","account":"a","namespace":"n2","organizationId":"o","folder":"/home/u/Ulo Drive/f2","enabled":false},
    {"server":"s","account":"a","namespace":"n3","organizationId":"o","kind":"team","folder":"/home/u/Ulo Drive/f3","enabled":false}]})");
  auto c = SyncConfig::load(dir / "sync.json", kRoot).config;
  EXPECT_EQ(c.version, 3u);
  // All three bindings belong to one account, so the upgrade lists it once.
  ASSERT_EQ(c.set_up, (std::vector<Account>{{"s", "a"}}));
  EXPECT_EQ(c.bindings[0].kind, "personal");

  spit(dir / "sync.json", R"({"version": 3, "bindings": [
    {"server":"s","account":"a","namespace":"n1","organizationId":"o","kind":"","folder":"/home/u/Ulo Drive/f1"}]})");
  c = SyncConfig::load(dir / "sync.json", kRoot).config;
  // An empty kind becomes "personal" only during the upgrade; a version 3 file is taken as it
  // stands, and no account is added to the setup list.
  EXPECT_EQ(c.bindings[0].kind, "");
  EXPECT_TRUE(c.set_up.empty());

  spit(dir / "sync.json", "{}");
  c = SyncConfig::load(dir / "sync.json", kRoot).config;
  EXPECT_EQ(c, SyncConfig{});  // version 0, upgraded

  // Null stands for an absent value in these two members, unlike "version", where it makes the
  // file unusable.
  spit(dir / "sync.json", R"({"version": 7, "streamCacheBytes": null, "migration": null})");
  c = SyncConfig::load(dir / "sync.json", kRoot).config;
  EXPECT_EQ(c.version, 7u);
  EXPECT_FALSE(c.stream_cache_bytes);
  EXPECT_FALSE(c.migration);
  ASSERT_TRUE(c.save(dir / "sync.json").ok());
  // A later version number survives a save instead of being lowered to 3.
  EXPECT_NE(slurp(dir / "sync.json").find("\"version\": 7,"), std::string::npos);
  EXPECT_EQ(slurp(dir / "sync.json").find("streamCacheBytes"), std::string::npos);
}

TEST(SyncConfigFile, NonUtf8FolderFailsAndTouchesNothing) {
  TempDir dir;
  spit(dir / "sync.json", "before");
  spit(dir / "sync.tmp", "tmp before");
  SyncConfig c;
  // The byte 0xff never occurs in valid UTF-8, though a file name on Linux may contain it.
  c.bindings.push_back(binding("n", std::string("/home/u/bad\xff")));
  auto st = c.save(dir / "sync.json");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), ErrorKind::Serialization);
  EXPECT_EQ(st.error().to_string(), "serialization: path contains invalid UTF-8 characters");
  EXPECT_EQ(slurp(dir / "sync.json"), "before");
  // The untouched temporary file shows that encoding fails before any file is opened for writing.
  EXPECT_EQ(slurp(dir / "sync.tmp"), "tmp before");
}

}  // namespace
}  // namespace drive::folders
