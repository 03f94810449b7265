// Names and relative paths: which ones DiskFs accepts, and that no write or
// removal passes through a symbolic link below the drive folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drive/disk/disk_fs.h"
#include "drive/disk/names.h"
#include "drive/testing/temp_dir.h"
#include "disk_fixture.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using disk::testing::read_file;
using disk::testing::write_file;

// `n` counts copies, not bytes: "é" takes two bytes in UTF-8, so 127 copies make 254 bytes and
// leave room for one more within the limit of 255.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Names, ValidNameTable) {
  struct Row {
    std::string name;
    bool valid;
  };
  // The limit is on bytes, not characters. A backslash is refused like a slash, and dots are
  // refused just as the whole names "." and "..". The name with a NUL is built with an explicit
  // length of 3, since a plain literal would end at the NUL.
  const Row rows[] = {
      {"a", true},
      {repeat("x", 255), true},
      {repeat("x", 256), false},
      {repeat("é", 127) + "a", true},  // 255 bytes
      {repeat("é", 128), false},       // 128 characters but 256 bytes
      {"", false},
      {".", false},
      {"..", false},
      {"...", true},
      {".hidden", true},
      {"a/b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {"naïve ✓.txt", true},
  };
  for (const Row& r : rows) EXPECT_EQ(disk::valid_name(r.name), r.valid) << disk::quoted(r.name);
}

TEST(Names, IgnoredTable) {
  struct Row {
    std::string name;
    bool ignored;
  };
  // Near misses pin the rules down: the temporary prefix needs its dash, "Icon" counts only with
  // the carriage return, letter case matters, and a lock name needs both its prefix and the
  // closing '#'.
  const Row rows[] = {
      {".ulodrive-", true},
      {".ulodrive-0190a0b0-0000-7000-8000-000000000000.tmp", true},
      {".ulodrive", false},
      {"Icon\r", true},
      {"Icon", false},
      {"~$report.docx", true},
      {".DS_Store", true},
      {".ds_store", false},
      {"Thumbs.db", true},
      {"thumbs.db", false},
      {".localized", true},
      {"desktop.ini", true},
      {"$RECYCLE.BIN", true},
      {".~lock.a.odt#", true},
      {".~lock.#", true},  // shortest lock name, eight bytes
      {".~lock.", false},
      {".~lock.a.odt", false},
      {"report.pdf", false},
  };
  for (const Row& r : rows) EXPECT_EQ(disk::ignored(r.name), r.ignored) << disk::quoted(r.name);
}

TEST(Names, EngineTempFormIsExact) {
  EXPECT_TRUE(disk::is_engine_temp(".ulodrive-0190a0b0-1c2d-7e3f-8a4b-5c6d7e8f9a0b.tmp"));
  EXPECT_FALSE(disk::is_engine_temp(".ulodrive-0190A0B0-1c2d-7e3f-8a4b-5c6d7e8f9a0b.tmp"));  // upper case
  EXPECT_FALSE(disk::is_engine_temp(".ulodrive-0190a0b0-1c2d-7e3f-8a4b-5c6d7e8f9a0b.tmp.bak"));
  // Without dashes but padded to 36 characters, the same length as the dashed form, so a check of
  // length and hex digits alone would wrongly accept it.
  EXPECT_FALSE(disk::is_engine_temp(".ulodrive-0190a0b01c2d7e3f8a4b5c6d7e8f9a0b0000.tmp"));
  EXPECT_FALSE(disk::is_engine_temp(".ulodrive-notes.txt"));
  // Ties the maker of temporary names to the check: if one changes its form without the other,
  // this fails.
  EXPECT_TRUE(disk::is_engine_temp(DiskFs::temp_for("x", OpId::generate())));
}

TEST(Paths, AbsTable) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  struct Row {
    std::string rel;
    std::string expect;  // path below the root, or "!" for a refusal
  };
  // Empty parts are dropped, so "/a//b/" becomes "a/b", and a leading slash does not make the path
  // absolute. A ".." is refused even where it would stay below the root after resolution, and "."
  // is refused rather than skipped.
  const Row rows[] = {
      {"", ""},
      {"/", ""},
      {"a/b", "a/b"},
      {"/a//b/", "a/b"},
      {repeat("x", 255), repeat("x", 255)},
      {"a/" + repeat("x", 256), "!"},
      {"..", "!"},
      {"../outside", "!"},
      {"a/../../etc", "!"},
      {"//..//x", "!"},
      {"a/./b", "!"},
      {".", "!"},
      {"a\\b", "!"},
      {"..\\..\\x", "!"},
      {std::string("a\0b", 3), "!"},
  };
  for (const Row& r : rows) {
    auto got = disk.abs(r.rel);
    if (r.expect == "!") {
      ASSERT_FALSE(got.ok()) << disk::quoted(r.rel);
      EXPECT_EQ(got.error().kind(), ErrorKind::InvalidValue);
      // The message quotes the path as it was given, not a cleaned form.
      EXPECT_EQ(got.error().to_string(), "invalid value: unsafe local path " + disk::quoted(r.rel));
    } else {
      ASSERT_TRUE(got.ok()) << disk::quoted(r.rel);
      // The empty case compares with the root itself, because joining an empty path would add a
      // trailing separator and make the two paths unequal.
      EXPECT_EQ(*got, r.expect.empty() ? tmp.path() : tmp.path() / r.expect);
    }
  }
}

TEST(Paths, RefusedPathTouchesNothing) {
  testing::TempDir tmp;
  // The drive folder sits one level below the temporary one, so anything that escapes through
  // "../" lands where the test can see it.
  fs::create_directories(tmp / "drive");
  DiskFs disk(tmp / "drive");
  EXPECT_FALSE(disk.create_dir("../escaped").ok());
  EXPECT_FALSE(disk.open_write("../escaped.txt").ok());
  write_file(tmp / "keep.txt", "x");
  EXPECT_FALSE(disk.remove("../keep.txt", NodeKind::File).ok());
  EXPECT_FALSE(disk.rename("../keep.txt", "stolen.txt").ok());
  EXPECT_FALSE(fs::exists(tmp / "escaped"));
  EXPECT_FALSE(fs::exists(tmp / "escaped.txt"));
  EXPECT_TRUE(fs::exists(tmp / "keep.txt"));
  // Also shows that the refused rename did not bring "stolen.txt" in.
  EXPECT_TRUE(fs::is_empty(tmp / "drive"));
}

TEST(Paths, QuotedEscapes) {
  EXPECT_EQ(disk::quoted("a/b"), "\"a/b\"");
  EXPECT_EQ(disk::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The length of 4 keeps the NUL in the input. NUL has a short escape of its own, while byte 1
  // falls back to the form with its hex value in braces.
  EXPECT_EQ(disk::quoted(std::string("\n\t\0\x01", 4)), "\"\\n\\t\\0\\u{1}\"");
}

// root/l0 -> outside, root/real/l1 -> outside, root/real/sub/l2 -> outside.
class LinkedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "outside");
    write_file(tmp_ / "outside" / "victim.txt", "precious");
    // An empty folder gives remove_empty_dir a target it could really delete if it followed a
    // link.
    fs::create_directories(tmp_ / "outside" / "empty");
    write_file(tmp_ / "incoming.txt", "from outside");
    fs::create_directories(root() / "real" / "sub");
    write_file(root() / "real" / "mine.txt", "mine");
    fs::create_directory_symlink(tmp_ / "outside", root() / "l0");
    fs::create_directory_symlink(tmp_ / "outside", root() / "real" / "l1");
    fs::create_directory_symlink(tmp_ / "outside", root() / "real" / "sub" / "l2");
  }
  fs::path root() const { return tmp_ / "drive"; }
  // The count of 2 stands for victim.txt and empty, so a file or folder created through a link
  // shows up as a third entry. incoming.txt lies beside this folder and is not counted.
  bool outside_untouched() const {
    return read_file(tmp_ / "outside" / "victim.txt") == "precious" && fs::is_directory(tmp_ / "outside" / "empty") &&
           fs::is_empty(tmp_ / "outside" / "empty") &&
           std::distance(fs::directory_iterator(tmp_ / "outside"), fs::directory_iterator{}) == 2;
  }
  testing::TempDir tmp_;
};

TEST_F(LinkedTree, NoWriteOrRemovalPassesThroughALink) {
  DiskFs disk(root());
  // The links sit at depths one, two and three, so a check of just the first or the last folder on
  // the way would not pass.
  for (std::string link : {"l0", "real/l1", "real/sub/l2"}) {
    SCOPED_TRACE(link);
    // A failed ASSERT leaves this lambda but not the test, so the remaining calls still run; the
    // trace tells which link was in use.
    auto expect_unsafe = [&](const Status& s, const std::string& rel) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().to_string(), "invalid value: unsafe local path " + disk::quoted(rel));
    };
    expect_unsafe(disk.create_dir(link + "/new"), link + "/new");
    expect_unsafe(disk.remove(link + "/victim.txt", NodeKind::File), link + "/victim.txt");
    expect_unsafe(disk.remove(link + "/victim.txt", NodeKind::Folder), link + "/victim.txt");
    expect_unsafe(disk.rename(link + "/victim.txt", "real/taken.txt"), link + "/victim.txt");
    // Here the source is a plain file and the target lies behind the link, so the error must name
    // the target path.
    expect_unsafe(disk.rename("real/mine.txt", link + "/mine.txt"), link + "/mine.txt");
    expect_unsafe(disk.rename_noreplace("real/mine.txt", link + "/mine.txt"), link + "/mine.txt");
    auto temp = disk.open_write(link + "/.ulodrive-x.tmp");
    // Turns the result of open_write into a Status, so that the same check serves it.
    expect_unsafe(temp.ok() ? Status() : Status(temp.take_error()), link + "/.ulodrive-x.tmp");
    expect_unsafe(disk.remove_empty_dir(link + "/empty"), link + "/empty");
    expect_unsafe(disk.flush_dir(link + "/empty"), link + "/empty");
    expect_unsafe(disk.import_file(tmp_ / "incoming.txt", link + "/incoming.txt"), link + "/incoming.txt");
    // Both arguments name one file, so following the link would give true. These queries answer
    // false instead of returning an error.
    EXPECT_FALSE(disk.same_inode(link + "/victim.txt", link + "/victim.txt"));
    EXPECT_FALSE(disk.same_inode_outside(link + "/victim.txt", tmp_ / "outside" / "victim.txt"));
    // The link itself as the target of a write is refused too.
    auto direct = disk.open_write(link);
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().kind(), ErrorKind::InvalidValue);
    // With the link as the last part, its parent opens normally and the refusal comes from the
    // item itself: the name is already taken here, and below it is not a folder.
    EXPECT_EQ(disk.import_file(tmp_ / "incoming.txt", link).error().io_code(), EEXIST);
    EXPECT_EQ(disk.remove_empty_dir(link).error().io_code(), ENOTDIR);
    EXPECT_FALSE(disk.flush_dir(link).ok());
    EXPECT_TRUE(fs::is_symlink(root() / link));
  }
  EXPECT_TRUE(outside_untouched());
  EXPECT_EQ(read_file(root() / "real" / "mine.txt"), "mine");
}

TEST_F(LinkedTree, RemovingALinkRemovesOnlyTheLink) {
  DiskFs disk(root());
  // A link goes whichever kind the caller names: Folder here, File on the next line.
  ASSERT_TRUE(disk.remove("real/l1", NodeKind::Folder).ok());
  ASSERT_TRUE(disk.remove("l0", NodeKind::File).ok());
  // symlink_status looks at the link itself; a plain exists would follow it and also report false
  // for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "real" / "l1")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "l0")));
  // A folder holding a link is removed without following it.
  ASSERT_TRUE(disk.remove("real", NodeKind::Folder).ok());
  EXPECT_FALSE(fs::exists(root() / "real"));
  // real/sub/l2 still pointed outside when "real" was removed, so this shows that the recursive
  // removal did not descend through it.
  EXPECT_TRUE(outside_untouched());
}

TEST_F(LinkedTree, TheDriveFolderItselfMayBeALink) {
  // The link rule starts below the drive folder: the root may be reached through a link, yet
  // real/l1 is still reported as a link.
  fs::create_directory_symlink(root(), tmp_ / "via-link");
  DiskFs disk(tmp_ / "via-link");
  ASSERT_TRUE(disk.create_dir("real/made").ok());
  EXPECT_TRUE(fs::is_directory(root() / "real" / "made"));
  auto st = disk.stat("real/l1");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(*st, FileStat::link());
}

TEST(Paths, PipesSocketsAndDevicesAreSkipped) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  write_file(tmp / "file.txt", "x");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = (tmp / "sock").string();
  // Strictly less, to leave a byte for the terminating NUL, which comes from the zeroed address
  // because copy adds none. Where the temporary path is too long, the socket case is skipped, not
  // failed.
  bool have_socket = sock_path.size() < sizeof addr.sun_path;
  if (have_socket) {
    sock_path.copy(addr.sun_path, sock_path.size());
    have_socket = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ::close(sock);
  // Only root can make a device node; elsewhere the case is covered by the others.
  bool have_device = ::mknod((tmp / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  for (std::string name : {"pipe", "sock", "null"}) {
    if ((name == "sock" && !have_socket) || (name == "null" && !have_device)) continue;
    SCOPED_TRACE(name);
    auto st = disk.stat(name);
    ASSERT_TRUE(st.ok());
    // Such an item is no error: stat succeeds with no value, and exists says false.
    EXPECT_FALSE(st->has_value());
    EXPECT_FALSE(*disk.exists(name));
  }
  auto listed = disk.list_dir("");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, "file.txt");
  // Settled long ago, so the scan hashes it at once.
  disk::testing::set_mtime(tmp / "file.txt", disk::testing::mtime_of(tmp / "file.txt") - 3'600'000'000'000);
  // With an empty previous index, a file changed within 2 s of the start would be left out and the
  // node count would be 0. The 3'600'000'000'000 ns taken off above put it an hour back.
  auto scanned = disk.scan(NodeId::generate(), {});
  ASSERT_TRUE(scanned.ok());
  ASSERT_EQ(scanned->nodes.size(), 1u);
  EXPECT_EQ(scanned->nodes[0].name, "file.txt");
}

}  // namespace
}  // namespace drive
