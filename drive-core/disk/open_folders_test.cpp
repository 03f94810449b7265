// Files made through held folders, on real folders that change meanwhile.
#include "drive/disk/open_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "disk_fixture.h"
#include "drive/disk/disk_fs.h"
#include "drive/testing/temp_dir.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using disk::testing::read_file;
using disk::testing::write_file;

// Makes `rel` through `folders` with `text` and puts it in place at `target`.
Status make(const DiskFs& disk, OpenFolders& folders, const std::string& target, const std::string& text) {
  const std::string temp = DiskFs::temp_for(target, OpId::generate());
  DRIVE_ASSIGN(WriteFile w, disk.open_write(temp, &folders));
  DRIVE_TRY(w.write_at(0, std::as_bytes(std::span(text.data(), text.size()))));
  DRIVE_TRY(w.close());
  return disk.place(w, target, /*replace=*/true);
}

TEST(OpenFolders, FilesOfOneFolderShareOneHeldFolder) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  fs::create_directories(tmp / "a" / "b");
  fs::create_directories(tmp / "c");
  OpenFolders folders;
  for (const char* target : {"a/b/one.txt", "a/b/two.txt", "c/three.txt", "top.txt"}) {
    ASSERT_TRUE(make(disk, folders, target, target).ok()) << target;
    EXPECT_EQ(read_file(tmp / target), target);
  }
  // The drive folder itself is walked to as before: it needs no walk.
  EXPECT_EQ(folders.size(), 2u);
  folders.clear();
  EXPECT_EQ(folders.size(), 0u);
}

// A held folder that is no longer the one at its path is not written into:
// the file lands in whatever folder is at the path now, or is refused.
TEST(OpenFolders, AFolderChangedWhileHeldIsOpenedAfresh) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "outside");
  OpenFolders folders;
  ASSERT_TRUE(make(disk, folders, "a/first.txt", "1").ok());

  // Renamed away and another folder made at its place.
  fs::rename(tmp / "a", tmp / "moved");
  fs::create_directories(tmp / "a");
  ASSERT_TRUE(make(disk, folders, "a/second.txt", "2").ok());
  EXPECT_EQ(read_file(tmp / "a" / "second.txt"), "2");
  EXPECT_FALSE(fs::exists(tmp / "moved" / "second.txt"));

  // Replaced by a link: the walk refuses it, nothing lands behind the link.
  fs::rename(tmp / "a", tmp / "moved-again");
  fs::create_directory_symlink(tmp / "outside", tmp / "a");
  auto refused = disk.open_write("a/third.txt", &folders);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().text().starts_with("unsafe local path")) << refused.error();
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  EXPECT_FALSE(fs::exists(tmp / "moved-again" / "third.txt"));

  // Gone altogether: as without held folders.
  fs::remove(tmp / "a");
  auto gone = disk.open_write("a/fourth.txt", &folders);
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().is_not_found_io()) << gone.error();
}

TEST(OpenFolders, HoldsAtMostItsLimitOldestFirst) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  OpenFolders folders;
  const std::size_t n = OpenFolders::kMost + 5;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string dir = "d" + std::to_string(i);
    fs::create_directories(tmp / dir);
    ASSERT_TRUE(make(disk, folders, dir + "/f", dir).ok());
    EXPECT_LE(folders.size(), OpenFolders::kMost);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string dir = "d" + std::to_string(i);
    EXPECT_EQ(read_file(tmp / dir / "f"), dir);
  }
  EXPECT_EQ(folders.size(), OpenFolders::kMost);
}

}  // namespace
}  // namespace drive
