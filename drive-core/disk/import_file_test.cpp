// DiskFs::import_file: files from outside the drive folder, linked or copied,
// never over anything already there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "drive/disk/disk_fs.h"
#include "drive/testing/fs_faults.h"
#include "drive/testing/temp_dir.h"
#include "disk_fixture.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using disk::testing::read_file;
using disk::testing::write_file;

// Uses lstat, so a symlink is compared as itself and not as its target. The device is compared
// too, because inode numbers are unique only within one file system.
bool same_inode(const fs::path& a, const fs::path& b) {
  struct ::stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A folder on the shared-memory file system, which is another file system
// than the temporary folders on most machines.
class OtherFileSystem {
 public:
  OtherFileSystem() {
    std::string pattern = "/dev/shm/drive-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name by now. On failure path_
    // stays empty, which the test reads as a reason to skip.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OtherFileSystem() {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time.
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ImportFile, OnTheSameFileSystemTheFileIsLinked) {
  testing::TempDir tmp;
  DiskFs disk(tmp / "drive");
  write_file(tmp / "drive" / "docs" / "keep.txt", "keep");
  write_file(tmp / "in" / "report.pdf", "report");
  fs::create_symlink(tmp / "in" / "report.pdf", tmp / "in" / "link.pdf");

  ASSERT_TRUE(disk.import_file(tmp / "in" / "report.pdf", "docs/report.pdf").ok());
  EXPECT_TRUE(same_inode(tmp / "in" / "report.pdf", tmp / "drive" / "docs" / "report.pdf"));
  // A linked source brings in the file it names, not the link.
  ASSERT_TRUE(disk.import_file(tmp / "in" / "link.pdf", "via-link.pdf").ok());
  EXPECT_FALSE(fs::is_symlink(tmp / "drive" / "via-link.pdf"));
  EXPECT_TRUE(same_inode(tmp / "in" / "report.pdf", tmp / "drive" / "via-link.pdf"));
  // Deleting the source afterwards leaves the imported file.
  fs::remove(tmp / "in" / "report.pdf");
  EXPECT_EQ(read_file(tmp / "drive" / "docs" / "report.pdf"), "report");
}

TEST(ImportFile, FromAnotherFileSystemTheFileIsCopied) {
  testing::TempDir tmp;
  OtherFileSystem other;
  struct ::stat a {}, b {};
  // Differing device numbers make the hard link fail, which is what forces the copy path; with
  // equal ones this test would only repeat the link case.
  if (other.path().empty() || ::stat(other.path().c_str(), &a) != 0 || ::stat(tmp.path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  DiskFs disk(tmp / "drive");
  fs::create_directories(tmp / "drive");
  std::string content;
  // 400,000 bytes exceed the 131,072-byte copy buffer: three full buffers make 393,216, so at
  // least a fourth read is needed. The 26-letter cycle does not divide the buffer size, so swapped
  // or repeated blocks would show up in the comparison.
  for (int i = 0; i < 400'000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  write_file(other.path() / "big.bin", content);
  // The owner's execute bit is set so that the check below can tell a carried-over mode from a
  // fixed default such as 0600.
  fs::permissions(other.path() / "big.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);

  // The copy and its folder are flushed before the caller may delete the source.
  const std::uint64_t flushes = testing::FsFaults::folder_flushes();
  ASSERT_TRUE(disk.import_file(other.path() / "big.bin", "big.bin").ok());
  // The counter is compared with its value before the import, since earlier work may have raised
  // it already.
  EXPECT_GE(testing::FsFaults::folder_flushes(), flushes + 1);
  EXPECT_EQ(read_file(tmp / "drive" / "big.bin"), content);
  EXPECT_FALSE(same_inode(other.path() / "big.bin", tmp / "drive" / "big.bin"));
  EXPECT_EQ(fs::status(tmp / "drive" / "big.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  // Never over an existing file, by copy as by link.
  write_file(other.path() / "second.bin", "second");
  // Here linkat may report the other file system or the taken name first; in the former case the
  // O_EXCL open of the copy gives the same EEXIST.
  auto taken = disk.import_file(other.path() / "second.bin", "big.bin");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().io_code(), EEXIST);
  EXPECT_EQ(read_file(tmp / "drive" / "big.bin"), content);
}

TEST(ImportFile, NeverReplacesAndFailuresLeaveNothing) {
  testing::TempDir tmp;
  DiskFs disk(tmp / "drive");
  write_file(tmp / "drive" / "taken.txt", "mine");
  fs::create_directories(tmp / "drive" / "folder");
  fs::create_symlink(tmp / "elsewhere.txt", tmp / "drive" / "dangling");
  write_file(tmp / "in" / "new.txt", "new");
  fs::create_directories(tmp / "in" / "a-folder");

  // The cases are a file, a folder, a link whose target is absent, and the empty path, which
  // stands for the drive folder itself and is refused before any link is tried.
  for (const char* rel : {"taken.txt", "folder", "dangling", ""}) {
    SCOPED_TRACE(rel);
    auto s = disk.import_file(tmp / "in" / "new.txt", rel);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().io_code(), EEXIST);
  }
  EXPECT_EQ(read_file(tmp / "drive" / "taken.txt"), "mine");
  EXPECT_FALSE(fs::exists(tmp / "elsewhere.txt"));  // the dangling link was not written through

  // The link fails first, then the copy cannot open the source either, and that second error is
  // the one returned.
  EXPECT_TRUE(disk.import_file(tmp / "in" / "missing.txt", "m.txt").error().is_not_found_io());
  EXPECT_FALSE(disk.import_file(tmp / "in" / "a-folder", "d").ok());
  // Missing parent folders are not created: opening the parent fails before the source is touched.
  EXPECT_TRUE(disk.import_file(tmp / "in" / "new.txt", "no-folder/n.txt").error().is_not_found_io());
  auto bad = disk.import_file(tmp / "in" / "new.txt", "../escape.txt");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidValue);
  // symlink_status does not follow links, so even a dangling link left at the name would count as
  // a leftover.
  for (const char* rel : {"m.txt", "d"}) EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "drive" / rel))) << rel;
  EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
  EXPECT_EQ(read_file(tmp / "in" / "new.txt"), "new");
}

}  // namespace
}  // namespace drive
