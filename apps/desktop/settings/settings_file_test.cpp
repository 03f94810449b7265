/*
 * Checks in a real scratch folder that replacing a file gives owner-only modes, leaves no
 * temporary file after success and keeps the old target when a step fails. FailingFs passes calls
 * on to the real file system except at one chosen step, where it reports a full disk through
 * errno, which is where replace looks for the cause.
 */
#include "desktop/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "desktop/testing/scratch.h"

namespace drive::desktop {
namespace {

using testing::mode_of;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// The real file system with one step failing as a full disk would.
class FailingFs : public SettingsFs {
 public:
  // Listed in the order replace reaches them. A failing test's trace prints the number, so 3 means
  // Write.
  enum class Step { MakeDirs, Open, Chmod, Write, Sync, Close, Rename };
  explicit FailingFs(Step step) : step_(step) {}

  int make_dirs(const std::filesystem::path& dir) override {
    return fail(Step::MakeDirs) ? -1 : SettingsFs::make_dirs(dir);
  }
  int open(const std::filesystem::path& path, int flags, mode_t mode) override {
    // Opens without O_CREAT, such as those for reading, pass through even when the Open step is
    // chosen.
    return (flags & O_CREAT) != 0 && fail(Step::Open) ? -1 : SettingsFs::open(path, flags, mode);
  }
  int fchmod(int fd, mode_t mode) override { return fail(Step::Chmod) ? -1 : SettingsFs::fchmod(fd, mode); }
  ssize_t write(int fd, const char* bytes, std::size_t size) override {
    // Half the bytes land before the failure.
    if (step_ == Step::Write) {
      (void)SettingsFs::write(fd, bytes, size / 2);
      // Set after the real write, which could change errno itself.
      errno = ENOSPC;
      return -1;
    }
    return SettingsFs::write(fd, bytes, size);
  }
  int fsync(int fd) override { return fail(Step::Sync) ? -1 : SettingsFs::fsync(fd); }
  int close(int fd) override {
    // The descriptor is really closed even when a failure is reported, so the test leaks none.
    const int rc = SettingsFs::close(fd);
    return fail(Step::Close) ? -1 : rc;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return fail(Step::Rename) ? -1 : SettingsFs::rename(from, to);
  }

 private:
  // Touches errno only at the chosen step, so a real error elsewhere keeps its own code.
  bool fail(Step step) {
    if (step != step_) return false;
    errno = ENOSPC;
    return true;
  }
  Step step_;
};

TEST(SettingsFile, ReplacesWholeForTheUserAlone) {
  ScratchDir dir;
  // Under 022 a file created with 0666 would end up 0644, so the mode checks below show that
  // replace itself narrows access. The umask belongs to the whole process and is put back
  // afterwards.
  const mode_t old = ::umask(022);
  const auto target = dir / "nested" / "session.json";
  ASSERT_TRUE(replace(target, "first"));
  ASSERT_TRUE(replace(target, "second"));
  const auto prefs = dir / "preferences.json";
  ASSERT_TRUE(replace(prefs, "{}"));
  ::umask(old);
  EXPECT_EQ(read_text(target), "second");
  EXPECT_EQ(mode_of(target), 0600);
  EXPECT_EQ(mode_of(dir / "nested"), 0700);
  EXPECT_FALSE(std::filesystem::exists(dir / "nested" / "session.tmp"));
  EXPECT_EQ(temporary_of(target), dir / "nested" / "session.tmp");
  EXPECT_EQ(mode_of(prefs), 0600);
  EXPECT_EQ(read_whole(prefs), std::optional<std::string>("{}"));
  EXPECT_EQ(read_whole(dir / "missing.json"), std::nullopt);
}

// A stale temporary file others can read is narrowed before the secret is
// written into it.
TEST(SettingsFile, StaleLooseTemporaryFileStillGivesOwnerOnly) {
  ScratchDir dir;
  write_text(dir / "session.tmp", "old");
  ASSERT_EQ(::chmod((dir / "session.tmp").c_str(), 0644), 0);
  ASSERT_TRUE(replace(dir / "session.json", "secret"));
  EXPECT_EQ(mode_of(dir / "session.json"), 0600);
  EXPECT_EQ(read_text(dir / "session.json"), "secret");
}

// O_NOFOLLOW makes the open fail on the link, so neither the mode nor the contents of the file
// behind it change.
TEST(SettingsFile, LinkInPlaceOfTheTemporaryFileIsRefused) {
  ScratchDir dir;
  write_text(dir / "elsewhere", "untouched");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "session.tmp");
  auto written = replace(dir / "session.json", "secret");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is(ErrorKind::Io)) << written.error();
  EXPECT_EQ(read_text(dir / "elsewhere"), "untouched");
  EXPECT_FALSE(std::filesystem::exists(dir / "session.json"));
}

TEST(SettingsFile, FailureAtAnyStepLeavesTheTargetAsItWas) {
  using Step = FailingFs::Step;
  for (Step step : {Step::MakeDirs, Step::Open, Step::Chmod, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    ScratchDir dir;
    const auto target = dir / "session.json";
    write_text(target, "before");
    FailingFs fs(step);
    // The new text is 16 bytes, so the Write step puts 8 of them in the temporary file before it
    // fails.
    auto written = replace(target, "after and longer", fs);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().is(ErrorKind::Io));
    // The error text must not quote what was being written, which may be a secret.
    EXPECT_EQ(written.error().text().find("after"), std::string::npos);
    EXPECT_EQ(read_text(target), "before");
  }
}

}  // namespace
}  // namespace drive::desktop
