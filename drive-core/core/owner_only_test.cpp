#include "drive/core/owner_only.h"

#include <sys/stat.h>

#include <gtest/gtest.h>


#include "drive/testing/files.h"
#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using drive::testing::mode_of;

// The common umask of a desktop session, which alone would give 0755 and
// 0644; set for the test's span.
class OwnerOnly : public ::testing::Test {
 protected:
  void SetUp() override { old_ = ::umask(022); }
  void TearDown() override { ::umask(old_); }
  drive::testing::TempDir tmp;

 private:
  mode_t old_ = 0;
};

TEST_F(OwnerOnly, FoldersAreMadeAndTheirOwnOneTightenedButNotThoseAbove) {
  ASSERT_TRUE(make_owner_only_dirs(tmp / "share/app/stores"));
  for (const char* made : {"share", "share/app", "share/app/stores"}) EXPECT_EQ(mode_of(tmp / made), 0700) << made;

  // An older version's folders: the one asked for is tightened, its parent
  // (shared with other programs) is left alone; so is what lies above.
  fs::create_directories(tmp / "old/app");
  fs::permissions(tmp / "old", fs::perms(0755));
  fs::permissions(tmp / "old/app", fs::perms(0755));
  ASSERT_TRUE(make_owner_only_dirs(tmp / "old/app"));
  EXPECT_EQ(mode_of(tmp / "old/app"), 0700);
  EXPECT_EQ(mode_of(tmp / "old"), 0755);

  drive::testing::write_file(tmp / "file", "x");
  EXPECT_FALSE(make_owner_only_dirs(tmp / "file/below"));
}

TEST_F(OwnerOnly, FilesAreMadeOrTightenedWithTheirContent) {
  ASSERT_TRUE(make_owner_only_file(tmp / "new"));
  EXPECT_EQ(mode_of(tmp / "new"), 0600);
  EXPECT_EQ(fs::file_size(tmp / "new"), 0u);

  drive::testing::write_file(tmp / "old", "kept");
  ASSERT_EQ(mode_of(tmp / "old"), 0644);
  ASSERT_TRUE(make_owner_only_file(tmp / "old"));
  EXPECT_EQ(mode_of(tmp / "old"), 0600);
  EXPECT_EQ(drive::testing::read_file(tmp / "old"), "kept");

  EXPECT_TRUE(tighten_owner_only(tmp / "missing"));
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_FALSE(make_owner_only_file(tmp / "absent/file"));
}

}  // namespace
}  // namespace drive
