/*
 * Checks the marker against real files in a temporary folder: its exact text and mode, which
 * contents load, how the stage advances, and what a save does when something already stands in its
 * way. The helpers read, write and inspect files without going through the marker's code, so a
 * fault in saving cannot be hidden by the matching fault in loading.
 */
#include "drive/wipe/marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

unsigned mode_of(const fs::path& p) {
  // Looks at the entry itself, so a symbolic link would show its own mode and not its target's.
  // The mask drops the file type bits and keeps permissions, setuid, setgid and sticky.
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

const WipeMarker kMarker{"https://api.example.test", "rt-secret", 1'700'000'000'123, WipeStage::Started};

TEST(WipeMarker, SavesCompactOwnerOnlyAndLoadsBack) {
  drive::testing::TempDir tmp;
  const fs::path dir = tmp / "nested/data";  // created on save
  // The folder does not exist yet, which loads as no marker and not as an error.
  EXPECT_FALSE(WipeMarker::load(dir).has_value());

  ASSERT_TRUE(kMarker.save(dir).ok());
  // Compares the raw text, which pins the key names, their order and the absence of spaces; a
  // round trip alone would miss a change in these.
  EXPECT_EQ(read_text(dir / "wipe.json"),
            R"({"server":"https://api.example.test","refreshToken":"rt-secret","startedAt":1700000000123,"stage":"started"})");
  EXPECT_EQ(mode_of(dir / "wipe.json"), 0600u);
  EXPECT_FALSE(fs::exists(dir / "wipe.json.tmp"));
  EXPECT_EQ(WipeMarker::load(dir), kMarker);

  WipeMarker::remove(dir);
  EXPECT_FALSE(fs::exists(dir / "wipe.json"));
  WipeMarker::remove(dir);  // missing: ignored
}

TEST(WipeMarker, LoadsOnlyCompleteMarkers) {
  drive::testing::TempDir dir;
  struct Case {
    const char* text;
    std::optional<WipeStage> stage;  // none: unreadable
  };
  // The first two cases load: key order is free, extra keys are ignored and a negative time is
  // accepted. The others each break one rule, such as a missing field, an unknown or capitalised
  // stage, a number given as a string, a null, a repeated key, an array for the object, or text
  // that is cut short or empty.
  const Case cases[] = {
      {R"({"stage":"deleted","startedAt":5,"extra":[1],"refreshToken":"t","server":"s"})", WipeStage::Deleted},
      {R"({"server":"s","refreshToken":"t","startedAt":-5,"stage":"acknowledged"})", WipeStage::Acknowledged},
      {R"({"server":"s","refreshToken":"t","stage":"started"})", std::nullopt},
      {R"({"server":"s","refreshToken":"t","startedAt":5,"stage":"done"})", std::nullopt},
      {R"({"server":"s","refreshToken":"t","startedAt":5,"stage":"Started"})", std::nullopt},
      {R"({"server":"s","refreshToken":"t","startedAt":"5","stage":"started"})", std::nullopt},
      {R"({"server":"s","refreshToken":null,"startedAt":5,"stage":"started"})", std::nullopt},
      {R"({"server":"s","server":"s","refreshToken":"t","startedAt":5,"stage":"started"})", std::nullopt},
      {R"(["s","t",5,"started"])", std::nullopt},
      {"{\"server\":", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    write_text(dir / "wipe.json", c.text);
    const auto loaded = WipeMarker::load(dir.path());
    EXPECT_EQ(loaded.has_value(), c.stage.has_value()) << c.text;
    if (loaded && c.stage) {
      EXPECT_EQ(loaded->stage, *c.stage) << c.text;
    }
  }
}

TEST(WipeMarker, AdvanceNeverLowersTheStageButAlwaysRewrites) {
  drive::testing::TempDir dir;
  WipeMarker marker = kMarker;
  ASSERT_TRUE(marker.advance(dir.path(), WipeStage::Acknowledged).ok());
  EXPECT_EQ(WipeMarker::load(dir.path())->stage, WipeStage::Acknowledged);

  // Only the file is damaged; the marker in memory still holds the acknowledged stage. Asking for
  // the lower stage keeps that value and writes it out again.
  write_text(dir / "wipe.json", "corrupt");
  ASSERT_TRUE(marker.advance(dir.path(), WipeStage::Started).ok());
  EXPECT_EQ(marker.stage, WipeStage::Acknowledged);
  EXPECT_EQ(WipeMarker::load(dir.path()), marker);

  ASSERT_TRUE(marker.advance(dir.path(), WipeStage::Deleted).ok());
  ASSERT_TRUE(marker.advance(dir.path(), WipeStage::Acknowledged).ok());
  EXPECT_EQ(WipeMarker::load(dir.path())->stage, WipeStage::Deleted);
}

TEST(WipeMarker, StaleTemporaryFileCannotWidenOrRedirectTheMarker) {
  drive::testing::TempDir dir;
  // A leftover temporary file readable by everyone is narrowed before the
  // token is written into it, and the marker it becomes is owner-only.
  write_text(dir / "wipe.json.tmp", "old content that is longer than the new marker text ........................");
  // Set explicitly, since the mode of a newly created file depends on the umask.
  fs::permissions(dir / "wipe.json.tmp", fs::perms(0666));
  ASSERT_TRUE(kMarker.save(dir.path()).ok());
  EXPECT_EQ(mode_of(dir / "wipe.json"), 0600u);
  EXPECT_EQ(WipeMarker::load(dir.path()), kMarker);

  // A symbolic or a hard link in the temporary file's place is neither
  // followed nor written through, and does not stop the save.
  write_text(dir / "elsewhere", "untouched");
  fs::permissions(dir / "elsewhere", fs::perms(0644));
  WipeMarker later = kMarker;
  // The second round can create its link under the same name because the rename in the first save
  // has taken the temporary name away.
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    if (hard) {
      fs::create_hard_link(dir / "elsewhere", dir / "wipe.json.tmp");
    } else {
      fs::create_symlink(dir / "elsewhere", dir / "wipe.json.tmp");
    }
    // Each round saves a different stage, so the load below cannot pass on the marker left by the
    // save before.
    later.stage = hard ? WipeStage::Deleted : WipeStage::Acknowledged;
    const Status saved = later.save(dir.path());
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_text(dir / "elsewhere"), "untouched");
    EXPECT_EQ(mode_of(dir / "elsewhere"), 0644u);
    EXPECT_EQ(WipeMarker::load(dir.path()), later);
    EXPECT_EQ(mode_of(dir / "wipe.json"), 0600u);
    // Asks about the entry without following it; a plain exists would overlook a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "wipe.json.tmp")));
  }
}

TEST(WipeMarker, SaveReportsFileSystemFailures) {
  drive::testing::TempDir dir;
  write_text(dir / "file", "x");
  // A regular file stands where the data folder should be, so the save fails before a temporary
  // file is written.
  const Status under_file = kMarker.save(dir / "file");
  ASSERT_FALSE(under_file.ok());
  EXPECT_TRUE(under_file.error().is(ErrorKind::Io));

  fs::create_directory(dir / "wipe.json");  // the rename cannot replace a folder
  const Status onto_dir = kMarker.save(dir.path());
  ASSERT_FALSE(onto_dir.ok());
  EXPECT_TRUE(onto_dir.error().is(ErrorKind::Io));
}

}  // namespace
}  // namespace drive
