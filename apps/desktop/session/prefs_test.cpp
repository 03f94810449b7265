/*
 * Checks how preferences are loaded, changed and saved, using real files in a scratch folder. A
 * test usually writes a file, loads it, and compares both the record in memory and the exact text
 * left on disk. The text shows whether load saved: an untouched file keeps its bytes, a rewritten
 * one has the layout of pretty(). The last tests cover a blocked write, a FIFO in the file's place
 * and the order of flush and rename.
 */
#include "desktop/session/prefs.h"

#include <gtest/gtest.h>

#include <regex>

#include "drive/testing/fifo.h"
#include "desktop/testing/scratch.h"

namespace drive::desktop {
namespace {

using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// Wants the version digit 7, a variant digit from 8 to b and lower case throughout, which is the
// form of a newly generated id.
bool is_v7(const std::string& id) {
  static const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(id, form);
}

TEST(Prefs, FreshFileIsFiveExactLines) {
  ScratchDir dir;
  // Nothing creates the "data" folder beforehand, so the first save has to.
  const auto path = dir / "data" / "preferences.json";
  auto prefs = Prefs::load(path);
  const Preferences p = prefs->get();
  EXPECT_EQ(p.channel, Channel::Stable);
  EXPECT_FALSE(p.launch_at_login_defaulted);
  EXPECT_TRUE(is_v7(p.install_id)) << p.install_id;
  // Compared as a whole, which also fixes the key order and the missing newline at the end.
  EXPECT_EQ(read_text(path), "{\n  \"channel\": \"stable\",\n  \"installId\": \"" + p.install_id +
                                 "\",\n  \"launchAtLoginDefaulted\": false\n}");

  // A valid file is read back as it is and not rewritten.
  auto again = Prefs::load(path);
  EXPECT_EQ(again->get(), p);
}

TEST(Prefs, UpdatesSaveTheWholeRecord) {
  ScratchDir dir;
  const auto path = dir / "preferences.json";
  auto prefs = Prefs::load(path);
  const std::string id = prefs->get().install_id;
  EXPECT_EQ(prefs->update(SetChannel{Channel::Beta}).channel, Channel::Beta);
  // This update touches just the flag, yet the file below must still say "beta": each save writes
  // the full record.
  EXPECT_TRUE(prefs->update(LoginDefaulted{}).launch_at_login_defaulted);
  EXPECT_EQ(read_text(path), "{\n  \"channel\": \"beta\",\n  \"installId\": \"" + id +
                                 "\",\n  \"launchAtLoginDefaulted\": true\n}");
}

// What a file may hold: kept (the record read, the file untouched) or reset
// (defaults with a new id, written back).
TEST(Prefs, AcceptanceTable) {
  const std::string id = "0190f3a2-7b1c-7def-8123-456789abcdef";
  // The read field is compared only for kept rows; reset rows leave it empty.
  struct Row {
    std::string file;
    bool kept;
    Preferences read;
  };
  // Kept ids stay as the file spells them, be it upper case, braces, a URN or 32 bare digits.
  // Missing keys take defaults, so a file with only an id reads as stable and false. One bad part
  // resets everything: with "Beta" as the channel, the valid true beside it is lost as well.
  const Row rows[] = {
      {R"({"channel":"beta","installId":")" + id + R"(","launchAtLoginDefaulted":true})", true,
       {Channel::Beta, id, true}},
      {" \n{\"installId\":\"" + id + "\"}\t\n", true, {Channel::Stable, id, false}},
      {R"({"channel":{"beta":null},"installId":")" + id + R"("})", true, {Channel::Beta, id, false}},
      {R"(["beta",")" + id + R"("])", true, {Channel::Beta, id, false}},
      {R"(["stable",")" + id + R"(",true])", true, {Channel::Stable, id, true}},
      {R"({"installId":"0190F3A2-7B1C-7DEF-8123-456789ABCDEF"})", true,
       {Channel::Stable, "0190F3A2-7B1C-7DEF-8123-456789ABCDEF", false}},
      {R"({"installId":"{0190f3a2-7b1c-7def-8123-456789abcdef}"})", true,
       {Channel::Stable, "{0190f3a2-7b1c-7def-8123-456789abcdef}", false}},
      {R"({"installId":"URN:Uuid:0190f3a2-7b1c-7def-8123-456789abcdef"})", true,
       {Channel::Stable, "URN:Uuid:0190f3a2-7b1c-7def-8123-456789abcdef", false}},
      {R"({"installId":"0190f3a27b1c7def8123456789abcdef"})", true,
       {Channel::Stable, "0190f3a27b1c7def8123456789abcdef", false}},
      {R"({"installId":"00000000-0000-0000-0000-000000000000"})", true,
       {Channel::Stable, "00000000-0000-0000-0000-000000000000", false}},
      {R"({"installId":")" + id + R"(","extra":[1,{"x":null}]})", true, {Channel::Stable, id, false}},
      // Invalid as a whole.
      {R"({"channel":"beta","channel":"stable","installId":")" + id + R"("})", false, {}},
      {R"({"channel":null,"installId":")" + id + R"("})", false, {}},
      {R"({"launchAtLoginDefaulted":null,"installId":")" + id + R"("})", false, {}},
      {R"({"channel":"Beta","installId":")" + id + R"(","launchAtLoginDefaulted":true})", false, {}},
      {R"({"channel":"nightly","installId":")" + id + R"("})", false, {}},
      {R"({"channel":{"beta":null,"stable":null},"installId":")" + id + R"("})", false, {}},
      {R"(["beta",")" + id + R"(",true,1])", false, {}},
      {R"({"installId":")" + id + R"("} x)", false, {}},
      {"", false, {}},
      {"{\"installId\":\"\xff\"}", false, {}},
      {R"({"installId":7})", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    // A new folder for each row keeps one row's file from reaching the next.
    ScratchDir dir;
    const auto path = dir / "preferences.json";
    write_text(path, row.file);
    const Preferences got = Prefs::load(path)->get();
    if (row.kept) {
      EXPECT_EQ(got, row.read);
      // Equal bytes show that load did not save; a save would have changed the layout.
      EXPECT_EQ(read_text(path), row.file);
    } else {
      EXPECT_EQ(got.channel, Channel::Stable);
      EXPECT_FALSE(got.launch_at_login_defaulted);
      EXPECT_TRUE(is_v7(got.install_id)) << got.install_id;
      // The id on disk has to be the one in memory, or the next start would see a different one.
      EXPECT_EQ(read_text(path), *pretty(got));
    }
  }
}

// The JSON itself is valid here, so load replaces only the id that fails reads_as_uuid and keeps
// the channel and the flag.
TEST(Prefs, ValidFileWithABadIdGetsANewIdAndKeepsTheRest) {
  ScratchDir dir;
  const auto path = dir / "preferences.json";
  write_text(path, R"({"channel":"beta","installId":"not-an-id","launchAtLoginDefaulted":true})");
  const Preferences got = Prefs::load(path)->get();
  EXPECT_EQ(got.channel, Channel::Beta);
  EXPECT_TRUE(got.launch_at_login_defaulted);
  EXPECT_TRUE(is_v7(got.install_id));
}

// Loading skips the unknown key and, with a valid id, does not save. The update then writes from
// the struct, which has no place for "mine", so the key is gone.
TEST(Prefs, ExtraKeySurvivesUntilTheNextChange) {
  ScratchDir dir;
  const auto path = dir / "preferences.json";
  const std::string file = R"({"installId":"0190f3a2-7b1c-7def-8123-456789abcdef","mine":true})";
  write_text(path, file);
  auto prefs = Prefs::load(path);
  EXPECT_EQ(read_text(path), file);
  prefs->update(SetChannel{Channel::Beta});
  EXPECT_EQ(read_text(path).find("mine"), std::string::npos);
}

// The folder cannot take the file: nothing is reported, the value in memory
// holds, and the next save that can write does.
TEST(Prefs, UnwritableFolderIsSilentAndTheValueStays) {
  ScratchDir dir;
  const auto path = dir / "preferences.json";
  auto prefs = Prefs::load(path);
  const std::string before = read_text(path);
  // A folder in the temporary file's place refuses the write, for root too.
  std::filesystem::create_directory(dir / "preferences.tmp");
  // The returned record shows the change although the write behind it failed.
  EXPECT_EQ(prefs->update(SetChannel{Channel::Beta}).channel, Channel::Beta);
  EXPECT_EQ(prefs->get().channel, Channel::Beta);
  EXPECT_EQ(read_text(path), before);
  std::filesystem::remove(dir / "preferences.tmp");
  // Changes the other field, yet "beta" reaches the file too, because the save carries everything
  // held in memory.
  prefs->update(LoginDefaulted{});
  EXPECT_NE(read_text(path).find("\"beta\""), std::string::npos);
}

// A FIFO in the file's place reads as a file that cannot be read: the
// defaults with a new id, written over it, without waiting for a writer.
TEST(Prefs, AFifoInPlaceReadsAsDefaults) {
  ScratchDir dir;
  const auto path = dir / "preferences.json";
  drive::testing::make_fifo(path);
  // Declared outside the lambda so that the loaded object can be checked after the helper returns.
  std::shared_ptr<Prefs> prefs;
  ASSERT_TRUE(drive::testing::returns_despite_fifo(path, [&] { prefs = Prefs::load(path); }));
  EXPECT_EQ(prefs->get().channel, Channel::Stable);
  EXPECT_TRUE(is_v7(prefs->get().install_id));
  // The save renames a new file over the FIFO and does not write into it.
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// The file reaches the disk before it replaces the old one.
TEST(Prefs, SaveFlushesBeforeTheRename) {
  // Logs each step and then forwards to the real operation, so the file is still written.
  struct Recording : SettingsFs {
    std::string steps;
    int fsync(int fd) override {
      steps += "sync ";
      return SettingsFs::fsync(fd);
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
      steps += "rename ";
      return SettingsFs::rename(from, to);
    }
  } fs;
  // Prefs keeps a reference to fs, so fs is declared first and outlives it.
  ScratchDir dir;
  auto prefs = Prefs::load(dir / "preferences.json", fs);
  // The empty folder leads to exactly one save, the one for the new id: one flush, then one
  // rename.
  EXPECT_EQ(fs.steps, "sync rename ");
}

}  // namespace
}  // namespace drive::desktop
