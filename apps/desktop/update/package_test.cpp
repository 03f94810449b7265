// Package extraction and the atomic replacement of the AppImage.
#include "update/update_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include "update/package.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;

using testing::make_package;
using testing::read_file;
using testing::write_file;

// target() only composes a path. The "app" folder in it does not exist until a test makes it.
class Package : public ::testing::Test {
 protected:
  fs::path target() const { return tmp.path() / "app" / "Ulo_Drive.AppImage"; }
  drive::testing::TempDir tmp;
};

// A tar.gz written entry by entry, for entries tar would not make from files.
struct Entry {
  std::string name;
  unsigned type = AE_IFREG;
  // Written for regular files only; other types are stored with size 0.
  std::string content;
  // Used for symbolic links only.
  std::string link;
};
std::string raw_package(const std::vector<Entry>& entries) {
  // libarchive's memory writer can't grow its buffer, so 1 MiB is reserved up front and cut to the
  // used length at the end.
  std::string out(1 << 20, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0755);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    // A tar header comes before its data and states the length, so the size has to be set before
    // the header is written.
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the remaining compressed data and the end of the archive; `used` is final only
  // afterwards, so the resize has to follow.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The old file gets mode 0700, which differs from the 0755 given to new files, so the last check
// proves that the mode was taken over. The package also shows that other entries are skipped and
// that a match may lie in a subfolder under another name than the target.
TEST_F(Package, TakesTheOneAppImageAndKeepsTheMode) {
  write_file(target(), "old");
  ::chmod(target().c_str(), 0700);
  const auto bytes = make_package(tmp.path(), {{"README", "r"}, {"dir/Ulo_Drive-1.2.4-x86_64.AppImage", "new"}});
  ASSERT_TRUE(install_package(bytes, target()).ok());
  EXPECT_EQ(read_file(target()), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// With no old file, stat fails in Replacement::begin and 0755 applies. The exact comparison works
// under any umask because fchmod ignores it. The 300000 bytes check that longer content arrives
// complete.
TEST_F(Package, ANewFileGets0755) {
  const auto bytes = make_package(tmp.path(), {{"x.AppImage", std::string(300000, 'q')}});
  // install_package does not create the target's folder.
  fs::create_directories(target().parent_path());
  ASSERT_TRUE(install_package(bytes, target()).ok());
  EXPECT_EQ(read_file(target()), std::string(300000, 'q'));
  struct stat st {};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(Package, RefusedPackagesLeaveTheFileAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // Only "several" gets as far as opening a temporary file: "a.AppImage" is already written when
  // the second match is refused. It is the case that puts the cleanup to the test, while the
  // others fail before a Replacement exists.
  const std::vector<Case> cases = {
      {"none", raw_package({{"README", AE_IFREG, "r", ""}}), "no AppImage"},
      {"several", raw_package({{"a.AppImage", AE_IFREG, "1", ""}, {"b/c.AppImage", AE_IFREG, "2", ""}}),
       "more than one"},
      {"only a link", raw_package({{"a.AppImage", AE_IFLNK, "", "/etc/passwd"}}), "no AppImage"},
      {"only a folder", raw_package({{"a.AppImage", AE_IFDIR, "", ""}}), "no AppImage"},
      {"lower case", raw_package({{"a.appimage", AE_IFREG, "1", ""}}), "no AppImage"},
      {"not an archive", "plain bytes", "cannot be read"},
      {"empty", "", "cannot be read"},
  };
  // All cases share this one file, so each must leave it intact for the next.
  write_file(target(), "old");
  for (const auto& c : cases) {
    auto done = install_package(c.bytes, target());
    ASSERT_FALSE(done.ok()) << c.name;
    EXPECT_NE(done.error().text().find(c.says), std::string::npos) << c.name << ": " << done.error().text();
    EXPECT_EQ(read_file(target()), "old") << c.name;
  }
  // Temporary files are created in the target's own folder and directory_iterator also lists dot
  // files, so a leftover would appear here as a second name.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(target().parent_path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Ulo_Drive.AppImage"}) << "no temporary file stays behind";
}

TEST_F(Package, EntryPathsAreNeverUsedAsPaths) {
  write_file(target(), "old");
  // The first name matches by its suffix, so its content is installed, but at the target. Followed
  // from the "app" folder, "../../" would lead to the parent of the temporary folder, which is one
  // of the two places checked below.
  const auto bytes = raw_package({{"../../escape.AppImage", AE_IFREG, "new", ""}, {"/abs/x", AE_IFREG, "r", ""}});
  ASSERT_TRUE(install_package(bytes, target()).ok());
  EXPECT_EQ(read_file(target()), "new");
  EXPECT_FALSE(fs::exists(tmp.path() / "escape.AppImage"));
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "escape.AppImage"));
}

// All three fail in Replacement::begin, which runs only once a matching entry is found; that is
// why the package itself is valid. The empty path is refused outright, /proc does not let a
// temporary file be created, and the missing folders are not made.
TEST_F(Package, NoTargetOrAnUnwritableFolderFails) {
  const auto bytes = make_package(tmp.path(), {{"x.AppImage", "new"}});
  auto empty = install_package(bytes, "");
  ASSERT_FALSE(empty.ok());
  auto proc = install_package(bytes, "/proc/Ulo_Drive.AppImage");
  ASSERT_FALSE(proc.ok());
  EXPECT_NE(proc.error().text().find("cannot write beside /proc/Ulo_Drive.AppImage"), std::string::npos);
  auto missing = install_package(bytes, tmp.path() / "no" / "such" / "x.AppImage");
  ASSERT_FALSE(missing.ok());
}

}  // namespace
}  // namespace drive::update
