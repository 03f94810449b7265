// DiskFs operations on real folders.
#include "drive/disk/disk_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/chunker/chunker.h"
#include "drive/testing/temp_dir.h"
#include "disk_fixture.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using disk::testing::read_file;
using disk::testing::write_file;

std::string text_of(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(DiskFs, StatOfFilesFoldersLinksAndNothing) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  write_file(tmp / "a" / "f.txt", "hello");
  // One link leads nowhere and one to a real file. Both must be reported as plain links, which
  // shows that the target is never consulted.
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  fs::create_symlink(tmp / "a" / "f.txt", tmp / "pointing");

  auto file = disk.stat("a/f.txt");
  ASSERT_TRUE(file.ok() && file->has_value());
  struct ::stat st {};
  ::lstat((tmp / "a" / "f.txt").c_str(), &st);
  // Inode, size, modification time and kind; "hello" makes the size 5. The expected inode and time
  // come from the system's own lstat.
  EXPECT_EQ(**file, (FileStat{static_cast<std::uint64_t>(st.st_ino), 5, mtime_ns_of(st), NodeKind::File}));

  auto folder = disk.stat("a");
  ASSERT_TRUE(folder.ok() && folder->has_value());
  EXPECT_EQ((*folder)->kind, NodeKind::Folder);
  // The size the system reports for a folder is not passed on.
  EXPECT_EQ((*folder)->size, 0u);

  for (const char* link : {"dangling", "pointing"}) {
    auto l = disk.stat(link);
    ASSERT_TRUE(l.ok() && l->has_value()) << link;
    EXPECT_EQ(**l, FileStat::link());
    EXPECT_TRUE(*disk.exists(link));
  }
  auto none = disk.stat("missing");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(*disk.exists("missing"));
}

// Builds the stats by hand, with no disk involved. The folder starts with a non-zero time, so the
// 0 in its entry shows that the time is dropped and was not merely absent.
TEST(DiskFs, EntryOfAFolderHasNoModificationTime) {
  FileStat folder{7, 0, 123456789, NodeKind::Folder};
  NodeId id = NodeId::generate();
  IndexEntry e = folder.entry("a", id, std::nullopt);
  EXPECT_EQ(e.mtime_ns, 0);
  EXPECT_EQ(e.inode, 7);
  FileStat file{8, 42, 987654321, NodeKind::File};
  ContentHash h = ContentHash::of("x");
  IndexEntry f = file.entry("a/b", id, h);
  EXPECT_EQ(f.path, "a/b");
  EXPECT_EQ(f.size, 42);
  EXPECT_EQ(f.mtime_ns, 987654321);
  EXPECT_EQ(f.content_hash, h);
  EXPECT_FALSE(f.conflict_of.has_value());
}

// The probe leaves nothing behind, and a folder it cannot write in is a
// failure rather than an answer. (No file system here folds case.)
TEST(DiskFs, FoldsCaseProbesTheDriveFolderAndCleansUp) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  auto folds = disk.folds_case();
  ASSERT_TRUE(folds.ok()) << folds.error();
  EXPECT_FALSE(*folds);
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  // The root doesn't exist, so the probe file can't be created and the error has to come through.
  DiskFs missing(tmp / "nope");
  EXPECT_FALSE(missing.folds_case().ok());
}

// Seven items go into the folder and four must be skipped: the .DS_Store, the "~$" lock file, the
// drive's own temporary file and the name that isn't UTF-8. Three remain.
TEST(DiskFs, ListDirSortsAndSkipsIgnoredNames) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  // Written out of order, so that a listing without the sort could be noticed.
  write_file(tmp / "d" / "beta", "b");
  write_file(tmp / "d" / "alpha", "a");
  write_file(tmp / "d" / ".DS_Store", "x");
  write_file(tmp / "d" / "~$lock.docx", "x");
  write_file(tmp / "d" / ".ulodrive-0190a0b0-1c2d-7e3f-8a4b-5c6d7e8f9a0b.tmp", "x");
  // The byte 0xff occurs in no UTF-8 text, so this name can't be passed on as a path.
  write_file(tmp / "d" / std::string("bad\xff"), "x");
  fs::create_symlink(tmp / "d" / "alpha", tmp / "d" / "gamma");

  auto items = disk.list_dir("d");
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items->size(), 3u);
  // Paths are relative to the drive folder, not to the folder listed.
  EXPECT_EQ((*items)[0].path, "d/alpha");
  EXPECT_EQ((*items)[1].path, "d/beta");
  EXPECT_EQ((*items)[2].path, "d/gamma");
  EXPECT_EQ((*items)[2].stat, FileStat::link());

  // An empty path lists the drive folder, where names carry no prefix and nested items don't
  // appear.
  auto top = disk.list_dir("");
  ASSERT_TRUE(top.ok());
  ASSERT_EQ(top->size(), 1u);
  EXPECT_EQ((*top)[0].path, "d");

  auto missing = disk.list_dir("nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_not_found_io());
}

// Covers making a single level, the errors for a taken name and a missing parent, and both kinds
// of removal.
TEST(DiskFs, CreateDirAndRemove) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  ASSERT_TRUE(disk.create_dir("a").ok());
  EXPECT_TRUE(fs::is_directory(tmp / "a"));
  auto again = disk.create_dir("a");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().io_code(), EEXIST);
  // The parent x is missing and is not created on the way.
  auto orphan = disk.create_dir("x/y");
  ASSERT_FALSE(orphan.ok());
  EXPECT_TRUE(orphan.error().is_not_found_io());

  write_file(tmp / "a" / "b" / "c" / "deep.txt", "x");
  write_file(tmp / "a" / "top.txt", "x");
  ASSERT_TRUE(disk.remove("a/top.txt", NodeKind::File).ok());
  EXPECT_FALSE(fs::exists(tmp / "a" / "top.txt"));
  // The wrong kind must fail rather than take the folder and deep.txt with it.
  auto file_as_folder = disk.remove("a/b", NodeKind::File);
  EXPECT_FALSE(file_as_folder.ok());
  // This takes everything below too: b, c and deep.txt are still there at this point.
  ASSERT_TRUE(disk.remove("a", NodeKind::Folder).ok());
  EXPECT_FALSE(fs::exists(tmp / "a"));

  // Nothing there counts as removed, also below a missing folder.
  EXPECT_TRUE(disk.remove("a", NodeKind::Folder).ok());
  EXPECT_TRUE(disk.remove("gone/x.txt", NodeKind::File).ok());
}

TEST(DiskFs, RemoveEmptyDirTakesOnlyAnEmptyFolder) {
  testing::TempDir tmp;
  // The drive folder is one level below the temporary one, so the test can remove the drive folder
  // itself at the end.
  DiskFs disk(tmp / "drive");
  write_file(tmp / "drive" / "full" / "keep.txt", "k");
  fs::create_directories(tmp / "drive" / "empty" / "inner");
  write_file(tmp / "drive" / "file.txt", "f");

  auto full = disk.remove_empty_dir("full");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().io_code(), ENOTEMPTY);
  EXPECT_EQ(read_file(tmp / "drive" / "full" / "keep.txt"), "k");
  // Asking for a folder's removal must not delete a file, even though the name exists.
  auto file = disk.remove_empty_dir("file.txt");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().io_code(), ENOTDIR);
  EXPECT_TRUE(fs::exists(tmp / "drive" / "file.txt"));

  // The inner folder goes first, because the outer one is not empty until then.
  ASSERT_TRUE(disk.remove_empty_dir("empty/inner").ok());
  ASSERT_TRUE(disk.remove_empty_dir("empty").ok());
  EXPECT_FALSE(fs::exists(tmp / "drive" / "empty"));
  // Nothing there, also below a missing folder, counts as removed.
  EXPECT_TRUE(disk.remove_empty_dir("empty").ok());
  EXPECT_TRUE(disk.remove_empty_dir("gone/inner").ok());

  // The drive folder itself, once empty.
  EXPECT_FALSE(disk.remove_empty_dir("").ok());
  ASSERT_TRUE(disk.remove("full", NodeKind::Folder).ok());
  ASSERT_TRUE(disk.remove("file.txt", NodeKind::File).ok());
  ASSERT_TRUE(disk.remove_empty_dir("").ok());
  EXPECT_FALSE(fs::exists(tmp / "drive"));
}

// twin.txt has the same bytes as f.txt but an inode of its own, while hard.txt is a second name
// for f.txt. The comparison must go by inode and not by content.
TEST(DiskFs, FlushDirAndSameInode) {
  testing::TempDir tmp;
  DiskFs disk(tmp / "drive");
  write_file(tmp / "drive" / "a" / "f.txt", "f");
  write_file(tmp / "drive" / "a" / "twin.txt", "f");
  fs::create_hard_link(tmp / "drive" / "a" / "f.txt", tmp / "drive" / "hard.txt");
  fs::create_symlink(tmp / "drive" / "a" / "f.txt", tmp / "drive" / "link.txt");
  write_file(tmp / "outside.txt", "f");
  fs::create_hard_link(tmp / "outside.txt", tmp / "drive" / "from-outside.txt");
  fs::create_symlink(tmp / "outside.txt", tmp / "outside-link.txt");

  EXPECT_TRUE(disk.flush_dir("a").ok());
  EXPECT_TRUE(disk.flush_dir("").ok());
  EXPECT_TRUE(disk.flush_dir("missing").error().is_not_found_io());
  // The path exists but is a file, and only a folder can be flushed here.
  EXPECT_FALSE(disk.flush_dir("a/f.txt").ok());

  EXPECT_TRUE(disk.same_inode("a/f.txt", "hard.txt"));
  // Works for folders as well as files.
  EXPECT_TRUE(disk.same_inode("a", "a"));
  EXPECT_FALSE(disk.same_inode("a/f.txt", "a/twin.txt"));
  EXPECT_FALSE(disk.same_inode("a/f.txt", "link.txt"));  // the link is its own item
  EXPECT_FALSE(disk.same_inode("a/f.txt", "missing"));
  // The ".." is refused as a name, so the lookup fails and the answer is false.
  EXPECT_FALSE(disk.same_inode("a/f.txt", "../outside.txt"));
  // Against a file outside the folder, whose links are followed.
  EXPECT_TRUE(disk.same_inode_outside("from-outside.txt", tmp / "outside.txt"));
  // The link's target is what gets compared here, unlike link.txt above, which lies inside the
  // drive.
  EXPECT_TRUE(disk.same_inode_outside("from-outside.txt", tmp / "outside-link.txt"));
  EXPECT_FALSE(disk.same_inode_outside("a/f.txt", tmp / "outside.txt"));
  EXPECT_FALSE(disk.same_inode_outside("from-outside.txt", tmp / "missing"));
}

TEST(DiskFs, RenameReplacesButRenameNoReplaceRefuses) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  write_file(tmp / "a.txt", "new");
  write_file(tmp / "b.txt", "old");
  write_file(tmp / "c.txt", "third");

  // The target is taken, so both files must keep their contents after the refusal.
  auto refused = disk.rename_noreplace("a.txt", "b.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().io_code(), EEXIST);
  EXPECT_EQ(read_file(tmp / "b.txt"), "old");
  EXPECT_EQ(read_file(tmp / "a.txt"), "new");

  // With a free name the same call succeeds and the old name disappears.
  ASSERT_TRUE(disk.rename_noreplace("a.txt", "sub-free.txt").ok());
  EXPECT_FALSE(fs::exists(tmp / "a.txt"));
  EXPECT_EQ(read_file(tmp / "sub-free.txt"), "new");

  // b.txt still holds "old" here, so reading "third" shows that it was replaced.
  ASSERT_TRUE(disk.rename("c.txt", "b.txt").ok());
  EXPECT_EQ(read_file(tmp / "b.txt"), "third");
  EXPECT_TRUE(disk.rename("missing", "x").error().is_not_found_io());
}

// Sorted because directory_iterator gives no fixed order and the callers compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A temporary file is placed through the folder it was made in, and only
// while that folder is still the one at the target's folder path.
TEST(DiskFs, PlaceMovesATempFileWithinItsOwnFolderOnly) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  fs::create_directories(tmp / "a" / "b");
  // Writes text to a temporary file beside target and closes it. The returned WriteFile still
  // holds the folder open, which is what place() works through.
  auto make = [&](const std::string& target, const std::string& text) {
    auto w = disk.open_write(DiskFs::temp_for(target, OpId::generate()));
    EXPECT_TRUE(w.ok());
    EXPECT_TRUE(w->write_at(0, std::as_bytes(std::span(text.data(), text.size()))).ok());
    EXPECT_TRUE(w->close().ok());
    return std::move(w).value();
  };

  write_file(tmp / "a" / "b" / "f.txt", "old");
  const WriteFile kept = make("a/b/f.txt", "new");
  // The refusal must leave the temporary file usable, since the next place() call moves the same
  // one.
  auto refused = disk.place(kept, "a/b/f.txt", /*replace=*/false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().io_code(), EEXIST);
  EXPECT_EQ(read_file(tmp / "a" / "b" / "f.txt"), "old");
  ASSERT_TRUE(disk.place(kept, "a/b/f.txt", /*replace=*/true).ok());
  EXPECT_EQ(read_file(tmp / "a" / "b" / "f.txt"), "new");
  // The temporary name is gone as well: the file was moved, not copied.
  EXPECT_EQ(names_in(tmp / "a" / "b"), std::vector<std::string>{"f.txt"});

  // A target without a slash lies in the drive folder, which takes the empty folder path through
  // place().
  const WriteFile top = make("top.txt", "top");
  ASSERT_TRUE(disk.place(top, "top.txt", /*replace=*/false).ok());
  EXPECT_EQ(read_file(tmp / "top.txt"), "top");

  // The folder renamed, or a link to it put in its place: the file stays
  // where it was made.
  const WriteFile moved = make("a/b/g.txt", "g");
  // The folder held open is now a/c and nothing is left at a/b, so looking up the target's folder
  // fails with not found.
  fs::rename(tmp / "a" / "b", tmp / "a" / "c");
  auto gone = disk.place(moved, "a/b/g.txt", /*replace=*/true);
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().is_not_found_io()) << gone.error();
  // The link leads to the very folder that is held open, so following it would make the check
  // pass. Looked at without following, it has its own inode and is refused.
  fs::create_directory_symlink(tmp / "a" / "c", tmp / "a" / "b");
  auto linked = disk.place(moved, "a/b/g.txt", /*replace=*/true);
  ASSERT_FALSE(linked.ok());
  EXPECT_TRUE(linked.error().is_not_found_io()) << linked.error();
  EXPECT_FALSE(fs::exists(tmp / "a" / "c" / "g.txt"));
  // The file now lies under a/c, and removal still reaches it through the held descriptor. The
  // f.txt placed earlier is what remains.
  EXPECT_TRUE(moved.remove().ok());
  EXPECT_EQ(names_in(tmp / "a" / "c"), std::vector<std::string>{"f.txt"});
}

// The file is 10 bytes, so offset 9 is the last byte and 10 is the end. A read that ends exactly
// there succeeds; one byte more fails, even if part of it could be read.
TEST(DiskFs, ReadBlockAtTheEdgesOfTheFile) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  write_file(tmp / "f", "0123456789");
  struct Row {
    std::uint64_t offset;
    std::uint32_t size;
    const char* expect;  // nullptr: unexpected end of file
  };
  const Row rows[] = {
      {0, 1, "0"}, {9, 1, "9"}, {0, 10, "0123456789"}, {4, 6, "456789"},
      {0, 0, ""},  {10, 0, ""}, {9, 2, nullptr},       {10, 1, nullptr}, {100, 1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.offset << "+" << r.size);
    auto got = disk.read_block("f", r.offset, r.size);
    if (r.expect == nullptr) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().kind(), ErrorKind::Io);
      // This error carries code 0 and its own text, since no system call failed.
      EXPECT_EQ(got.error().to_string(), "io: unexpected end of file");
    } else {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(text_of(*got), r.expect);
    }
  }
  EXPECT_TRUE(disk.read_block("missing", 0, 1).error().is_not_found_io());
}

TEST(DiskFs, ChunkMatchesTheChunkerAndWritesLandInPlace) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  std::string content;
  // The pattern repeats every 251 bytes, so the content is the same on each run without a stored
  // file.
  for (std::uint32_t i = 0; i < 300'000; ++i) content.push_back(static_cast<char>((i * 7919u) % 251u));
  write_file(tmp / "big.bin", content);
  auto mine = disk.chunk("big.bin");
  // chunk_file is called without sizes, so this also ties DiskFs's default sizes to the chunker's
  // own.
  auto theirs = chunker::chunk_file(tmp / "big.bin");
  ASSERT_TRUE(mine.ok() && theirs.ok());
  EXPECT_EQ(*mine, *theirs);
  EXPECT_TRUE(disk.chunk("missing").error().is_not_found_io());

  // A long file is read on helper threads, with this DiskFs's sizes too
  // (smaller blocks: several cut inside one stretch the threads search);
  // the blocks are those of one pass through a reader.
  std::string random(9 << 20, '\0');
  std::uint64_t state = 7;
  // A linear congruential generator with a fixed start, wrapping at 64 bits. The shift keeps its
  // top byte, because the low bits of such a generator repeat soon.
  for (char& c : random) c = static_cast<char>((state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 56);
  write_file(tmp / "long.bin", random);
  const struct {
    std::uint64_t min, avg, max;
  } sizes[] = {{DiskFs::kMinSize, DiskFs::kAvgSize, DiskFs::kMaxSize}, {16'384, 65'536, 262'144}};
  for (const auto& sz : sizes) {
    SCOPED_TRACE(::testing::Message() << "avg " << sz.avg);
    DiskFs sized(tmp.path(), sz.min, sz.avg, sz.max);
    auto threaded = sized.chunk("long.bin");
    ASSERT_TRUE(threaded.ok()) << threaded.error();
    std::size_t at = 0;
    // Serves the same bytes from memory, front to back. Once at reaches the end, n is 0, which
    // tells the chunker to stop.
    const chunker::Reader reader = [&](std::span<std::byte> into) -> Result<std::size_t> {
      const std::size_t n = std::min(into.size(), random.size() - at);
      std::memcpy(into.data(), random.data() + at, n);
      at += n;
      return n;
    };
    auto one_pass = chunker::chunk_reader_with(reader, sz.min, sz.avg, sz.max);
    ASSERT_TRUE(one_pass.ok()) << one_pass.error();
    EXPECT_EQ(*threaded, *one_pass);
    // Guards against comparing two trivial results. 9 MiB cut at the 262,144-byte maximum gives 36
    // blocks, so more than 40 means that some cuts came before the maximum.
    EXPECT_GT(threaded->blocks.size(), sz.avg == DiskFs::kAvgSize ? 4u : 40u);
  }

  std::string temp = DiskFs::temp_for("big.bin", OpId::generate());
  auto w = disk.open_write(temp);
  ASSERT_TRUE(w.ok()) << w.error();
  const std::string tail = "tail", head = "head";
  // The second half is written first, leaving a gap that the next write fills. This shows that
  // each write lands at its own offset.
  ASSERT_TRUE(w->write_at(4, std::as_bytes(std::span(tail.data(), tail.size()))).ok());
  ASSERT_TRUE(w->write_at(0, std::as_bytes(std::span(head.data(), head.size()))).ok());
  ASSERT_TRUE(w->sync().ok());
  ASSERT_TRUE(w->close().ok());
  EXPECT_EQ(read_file(tmp / temp), "headtail");
}

// A FIFO put where a file was would block an open for reading until a
// writer came; the drive's reads refuse it at once instead, and a link.
TEST(DiskFs, ReadsRefuseAnythingButARegularFile) {
  testing::TempDir tmp;
  DiskFs disk(tmp.path());
  // Nothing ever opens this pipe for writing, so a blocking open would hang the test here.
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  write_file(tmp / "real.txt", "real");
  // The link leads to a regular file, so a refusal can be due only to the link itself.
  std::filesystem::create_symlink(tmp / "real.txt", tmp / "link.txt");
  for (const char* rel : {"pipe", "link.txt"}) {
    SCOPED_TRACE(rel);
    auto chunked = disk.chunk(rel);
    ASSERT_FALSE(chunked.ok());
    EXPECT_TRUE(chunked.error().is(ErrorKind::Io)) << chunked.error();
    auto block = disk.read_block(rel, 0, 1);
    ASSERT_FALSE(block.ok());
    EXPECT_TRUE(block.error().is(ErrorKind::Io)) << block.error();
  }
  // The pipe does open and is turned away afterwards, so its message names the reason and the
  // path. The link already fails in the open.
  EXPECT_EQ(disk.chunk("pipe").error().text(), "not a regular file \"pipe\"");
  // The link's target is readable under its own name.
  EXPECT_TRUE(disk.chunk("real.txt").ok());
}

// The name comes from the operation's id and not from the target's file name, which contributes
// only its folder.
TEST(DiskFs, TempForLiesBesideTheTarget) {
  OpId op = OpId::generate();
  const std::string name = ".ulodrive-" + op.to_string() + ".tmp";
  EXPECT_EQ(DiskFs::temp_for("file.txt", op), name);
  EXPECT_EQ(DiskFs::temp_for("a/b/file.txt", op), "a/b/" + name);
}

}  // namespace
}  // namespace drive
